// Common base of the per-type overlay controllers of a map.
#pragma once

#include <cstdint>

namespace orbmap {

class BaseVisController {
  public:
    explicit BaseVisController(int64_t mapContextId) : mapContextId(mapContextId) {}
    virtual ~BaseVisController() = default;
    BaseVisController(const BaseVisController&) = delete;
    BaseVisController& operator=(const BaseVisController&) = delete;

    // Whether a visible overlay animates; refreshed into needAnimate after each change.
    virtual bool checkIsNeedAnimate() { return false; }
    bool isNeedAnimate() const { return needAnimate; }

  protected:
    int64_t mapContextId;
    bool needAnimate = false;
};

}  // namespace orbmap
