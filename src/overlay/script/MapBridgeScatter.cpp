/*
 * Connects the script calls for scatter plots to ScatterController through the shared
 * OverlayBridge flow. The traits add one rule of their own: whether an option key counts as read
 * depends on the plot type already stored in the record. The record must therefore be filled
 * before its keys are checked, which is the order the bridge keeps for both add and update.
 */
#include "overlay/script/MapBridgeScatter.h"

#include <cstring>
#include <memory>

#include "overlay/ScatterController.h"
#include "overlay/script/OverlayBridge.h"
#include "scatter/ScatterOptions.h"

namespace orbmap {

namespace {

struct ScatterBridgeTraits {
    using Data = veldkit::ScatterPlotData;
    static const OverlayBridgeTexts& texts() {
        // Filled by position, so the order must match OverlayBridgeTexts: tag, four texts each for
        // add, update and remove, three call names, then the kind. Since all are plain strings, a
        // swapped or missing entry would still compile and log the wrong text.
        static const OverlayBridgeTexts t = {
            "MapBridgeScatter",
            "AddScatter start",
            "AddScatter mapContext is null",
            "AddScatter visContext is null",
            "AddScatter end ",
            "UpdateScatter start",
            "UpdateScatter mapContext is null",
            "UpdateScatter visContext is null",
            "UpdateScatter end",
            "RemoveScatter start",
            "RemoveScatter mapContext is null",
            "RemoveScatter visContext is null",
            "RemoveScatter end",
            "addScatterOverlay",
            "updateScatterOverlay",
            "removeScatterOverlay",
            "scatter",
        };
        return t;
    }
    // The record frees the bitmaps a refused call leaves in it.
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeScatter::FillScatterParam(data, env, options);
    }
    // On success the bitmaps in the record pass to the layer, so the bridge can destroy the record
    // afterwards without taking them along.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<ScatterController> c = vis.getScatterController();
        return c ? c->addScatter(data, listener) : -1;
    }
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<ScatterController> c = vis.getScatterController();
        return c ? c->updateScatter(id, data) : -1;
    }
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<ScatterController> c = vis.getScatterController();
        if (c) c->removeScatter(id);
    }
    static bool has(VisualContext& vis, int64_t id) {
        std::shared_ptr<ScatterController> c = vis.getScatterController();
        return c && c->findOverlay(id);
    }
    static const veldkit::OptionTable& table() { return veldkit::scatterOptionTable(); }
    // Only the dot style draws by "radius".
    static bool readsKey(const void* record, const char* key) {
        // For "radius" the comparison gives 0, so the result rests on the type: true for the dot
        // style, false for the others. A different key is accepted without looking at the record.
        return std::strcmp(key, "radius") != 0 ||
               static_cast<const Data*>(record)->type == veldkit::kScatterPlotType_Dot;
    }
    // The signature takes a const void pointer because all overlay types share it. The cast in
    // readsKey holds because the bridge passes the record made by makeData.
    static constexpr bool (*reads)(const void*, const char*) = readsKey;
};

}  // namespace

napi_value MapBridgeScatter::AddScatter(napi_env env, napi_callback_info info) {
    return OverlayBridge<ScatterBridgeTraits>::add(env, info);
}

napi_value MapBridgeScatter::UpdateScatter(napi_env env, napi_callback_info info) {
    return OverlayBridge<ScatterBridgeTraits>::update(env, info);
}

napi_value MapBridgeScatter::RemoveScatter(napi_env env, napi_callback_info info) {
    return OverlayBridge<ScatterBridgeTraits>::remove(env, info);
}

}  // namespace orbmap
