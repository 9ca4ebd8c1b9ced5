#pragma once

#include "engine/MapEngine.h"
#include "module/frame/MapStatus.h"

// Pixel <-> map point conversion for layers during one frame.
class LayerAPIListener final : public veldkit::MapStatusListener {
  public:
    explicit LayerAPIListener(MapWorld* world) : world(world) {}
    veldkit::vec2 mapPointForPixel(double x, double y) override;
    veldkit::vec2 pixelForMapPoint(double x, double y) override;

  private:
    MapWorld* world;
};
