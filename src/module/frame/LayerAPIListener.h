/*
 * Binds one map world and its context id to the conversion interface that layers reach through
 * MapStatus; the world is a raw pointer this object never deletes.
 */
#pragma once

#include "engine/MapEngine.h"
#include "module/frame/MapStatus.h"

// Pixel <-> map point conversion for layers during one frame.
class LayerAPIListener final : public veldkit::MapStatusListener {
  public:
    LayerAPIListener(MapWorld* world, int64_t mapContextId) : world(world), mapContextId(mapContextId) {}
    veldkit::vec2 mapPointForPixel(double x, double y) override;
    veldkit::vec2 pixelForMapPoint(double x, double y) override;
    bool targetAlive() override;

  private:
    MapWorld* world;
    int64_t mapContextId;
};
