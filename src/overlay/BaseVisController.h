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
    // Whether a visible animated overlay drawn in a phase up to this one (so drawn in this frame
    // already) moved its animation on, with frames to go: needAnimate stays set after a growth
    // has finished, this does not.
    virtual bool isAnimationMoving(int32_t /*phase*/) const { return false; }

  protected:
    int64_t mapContextId;
    bool needAnimate = false;
};

}  // namespace orbmap
