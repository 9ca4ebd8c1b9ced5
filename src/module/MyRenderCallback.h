#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "engine/MapEngine.h"

namespace orbmap {
class VisualContext;
}

// The engine's per-phase callback of one map. It draws only on the thread it was registered
// on, its script environment's, since the context's listeners are that environment's script;
// and it does not own the context, so that the context always goes on that thread too, with
// its environment's registry, even while another thread's frame holds the callback.
class MyRenderCallback final : public orbmap::RenderCallback {
  public:
    MyRenderCallback(int64_t mapContextId, std::weak_ptr<orbmap::VisualContext> context)
        : mapContextId(mapContextId), context(std::move(context)) {}
    bool onRenderCallback(MapDrawCallBackType type, const float* projection, const double* view, int width,
                          int height, float unitsPerPixel) override;

  private:
    int64_t mapContextId;
    std::weak_ptr<orbmap::VisualContext> context;
    std::thread::id ownThread = std::this_thread::get_id();
    std::atomic<bool> foreignFrameLogged{false};
};
