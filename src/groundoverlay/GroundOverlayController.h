// The ground overlays of one map by identifier, each drawn by a BitmapLayer in the map's
// layer container.
#pragma once

#include <cstdint>
#include <map>

#include "groundoverlay/BitmapLayer.h"
#include "groundoverlay/GroundOverlayOptions.h"
#include "overlay/BaseVisController.h"

namespace orbmap {

class GroundOverlayController : public BaseVisController {
  public:
    explicit GroundOverlayController(long mapContextId);
    ~GroundOverlayController() override;

    // The new overlay's identifier, or 0 when the map's visualisation context is gone.
    int64_t addGroundOverlay(GroundOverlayOptions options);
    // A null bitmap keeps the layer's image.
    void updateGroundOverlay(long id, GroundOverlayOptions options);
    void removeGroundOverlay(long id);

    // The layer of an overlay, or null.
    veldkit::BitmapLayer* getLayer(int64_t id) const;
    size_t size() const { return groundOverlays.size(); }

  private:
    std::map<int64_t, veldkit::BitmapLayer*> groundOverlays;
};

}  // namespace orbmap
