/*
 * Pairs each function name that script sees with the native callback that serves it. The
 * registration code passes the whole table to napi_define_properties, so a new function becomes
 * visible to script by getting an entry here. The overlay functions come as add, update and remove
 * for each overlay kind, beside the calls of MapVisualBridge and the pick call.
 */
#include "module/script/VisModuleTable.h"

#include "groundoverlay/script/VisBridgeGroundOverlay.h"
#include "module/script/MapVisualBridge.h"
#include "module/script/PickBridge.h"
#include "overlay/script/MapBridgeAggregation.h"
#include "overlay/script/MapBridgeArcLine.h"
#include "overlay/script/MapBridgeHeat.h"
#include "overlay/script/MapBridgeScatter.h"
#include "overlay/script/MapBridgeTrail.h"

namespace orbmap {

namespace {
// The empty slots are the name as a script value, the getter, the setter, a plain value and the
// data pointer. napi_default leaves the property read-only and not enumerable.
napi_property_descriptor method(const char* name, napi_callback cb) {
    return {name, nullptr, cb, nullptr, nullptr, nullptr, napi_default, nullptr};
}
}  // namespace

const std::vector<napi_property_descriptor>& moduleFunctionTable() {
    // Built at the first call and shared by every environment in the process, which works because
    // the entries hold names and function pointers but no values of one environment.
    static const std::vector<napi_property_descriptor> table = {
        method("render", MapVisualBridge::Render),
        method("init", MapVisualBridge::Init),
        method("destroy", MapVisualBridge::Destroy),
        method("addHeatOverlay", MapBridgeHeat::AddHeatOverlay),
        method("updateHeatOverlay", MapBridgeHeat::UpdateHeatOverlay),
        method("removeHeatOverlay", MapBridgeHeat::RemoveHeatOverlay),
        method("addAggregationOverlay", MapBridgeAggregation::AddAggregationOverlay),
        method("updateAggregationOverlay", MapBridgeAggregation::UpdateAggregationOverlay),
        method("removeAggregationOverlay", MapBridgeAggregation::RemoveAggregationOverlay),
        method("addTrailOverlay", MapBridgeTrail::AddTrailOverlay),
        method("updateTrailOverlay", MapBridgeTrail::UpdateTrailOverlay),
        method("removeTrailOverlay", MapBridgeTrail::RemoveTrailOverlay),
        method("addGroundOverlay", VisBridgeGroundOverlay::AddGroundOverlay),
        method("updateGroundOverlay", VisBridgeGroundOverlay::UpdateGroundOverlay),
        method("removeGroundOverlay", VisBridgeGroundOverlay::RemoveGroundOverlay),
        method("addArcLineOverlay", MapBridgeArcLine::AddArcLine),
        method("updateArcLineOverlay", MapBridgeArcLine::UpdateArcLine),
        method("removeArcLineOverlay", MapBridgeArcLine::RemoveArcLine),
        method("addScatterOverlay", MapBridgeScatter::AddScatter),
        method("updateScatterOverlay", MapBridgeScatter::UpdateScatter),
        method("removeScatterOverlay", MapBridgeScatter::RemoveScatter),
        method("pickOverlay", PickBridge::PickOverlay),
    };
    return table;
}

}  // namespace orbmap
