#pragma once

#include <memory>

#include "engine/MapEngine.h"

namespace orbmap {
class VisualContext;
}

// The engine's per-phase callback of one map; keeps its context alive while registered.
class MyRenderCallback final : public orbmap::RenderCallback {
  public:
    MyRenderCallback(int64_t mapContextId, std::shared_ptr<orbmap::VisualContext> context)
        : mapContextId(mapContextId), context(std::move(context)) {}
    bool onRenderCallback(MapDrawCallBackType type, const float* projection, const double* view, int width,
                          int height, float unitsPerPixel) override;

  private:
    int64_t mapContextId;
    std::shared_ptr<orbmap::VisualContext> context;
};
