// What an overlay controller needs of its map's visualisation context: the layer container
// and fresh identifiers. The context implements it, so controllers depend on this seam and
// not on the module that owns them.
#pragma once

#include <cstdint>
#include <memory>

#include "layer/LayerContainer.h"

namespace orbmap {

class OverlayHost {
  public:
    // The host registered for a map, or null.
    static std::shared_ptr<OverlayHost> find(int64_t mapContextId);

    virtual std::shared_ptr<veldkit::LayerContainer> getLayerContainer() const = 0;
    virtual int32_t generateOverlayId() = 0;
    virtual void addLayer(veldkit::Layer* layer) = 0;
    virtual void removeLayer(veldkit::Layer* layer) = 0;

  protected:
    OverlayHost() = default;
    ~OverlayHost() = default;
    OverlayHost(const OverlayHost&) = default;
    OverlayHost& operator=(const OverlayHost&) = default;
};

}  // namespace orbmap
