/*
 * Describes the option record of a heat overlay as one table, a row per key with its conversion,
 * destination, unit and, for some, limits. Scalar keys are tied to a HeatmapData member through
 * VZ_OPTION_FIELD, while the list keys and colorMapSize name their destination by text alone and
 * carry a null member. The last part lists the parts of one point in "notes".
 */
#include "heatmap/HeatOptions.h"

#include "heatmap/HeatmapData.h"

namespace veldkit {

// The table is built on the first call, which the language makes safe across threads, and the
// reference stays valid until the program's static objects are destroyed.
const OptionTable& heatOptionTable() {
    using C = OptionConversion;
    // The upper limit of radius equals HeatMapManager::kMaxRadius, so change both together. Key
    // and member names may differ, as with mAnimate and animate, so renaming a member must leave
    // its key alone.
    static const OptionTable table{
        "heat",
        "HeatOverlayOptions",
        {
            {"notes", C::List, "nodes", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"nodeIndexes", C::List, "nodeIndex", nullptr, 0, "points", kOpen, kOpen, true},
            {"colors", C::List, "gradient", nullptr, 0, "#AARRGGBB", kOpen, kOpen, true},
            {"colorPoints", C::List, "gradient", nullptr, 0, "", 0, 1, true},
            {"colorMapSize", C::Int32, "gradient", nullptr, 0, "entries", 2, 2048, true},
            {"activeIndex", C::Int32, VZ_OPTION_FIELD(HeatmapData, activeIndex), 0, ""},
            {"radius", C::Int32, VZ_OPTION_FIELD(HeatmapData, radius), 0, "px", 0, 19909},
            {"sample", C::Int32, VZ_OPTION_FIELD(HeatmapData, sample), 0, "px", 1, kOpen},
            {"level", C::PhaseFromLevel, VZ_OPTION_FIELD(HeatmapData, level), 0, "", 0, 2},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(HeatmapData, zIndex), 0, ""},
            {"opacity", C::Float, VZ_OPTION_FIELD(HeatmapData, opacity), 0, "", 0, 1},
            {"visible", C::Boolean, VZ_OPTION_FIELD(HeatmapData, visible), 0, ""},
            {"minZoom", C::Int32, VZ_OPTION_FIELD(HeatmapData, minZoom), 0, "zoom level", 0, 22},
            {"maxZoom", C::Int32, VZ_OPTION_FIELD(HeatmapData, maxZoom), 0, "zoom level", 0, 22},
            {"maxHeight", C::Float, VZ_OPTION_FIELD(HeatmapData, maxHeight), 0, "px", 0, kOpen},
            {"maxIntensity", C::Float, VZ_OPTION_FIELD(HeatmapData, maxIntensity), 0, "weight"},
            {"minIntensity", C::Float, VZ_OPTION_FIELD(HeatmapData, minIntensity), 0, "weight"},
            {"intensityFlag", C::Boolean, VZ_OPTION_FIELD(HeatmapData, intensityFlag), 0, ""},
            {"draw3D", C::Boolean, VZ_OPTION_FIELD(HeatmapData, draw3D), 0, ""},
            {"mAnimate", C::Boolean, VZ_OPTION_FIELD(HeatmapData, animate), 0, ""},
            {"mAnimateDuration", C::SaturatingInt32, VZ_OPTION_FIELD(HeatmapData, animateDuration), 0, "ms",
             0, kOpen},
            // Beyond the platform's keys: scale the colours to the densest spot in view.
            {"autoIntensity", C::Boolean, VZ_OPTION_FIELD(HeatmapData, autoIntensity), 0, ""},
        },
        {{"notes", {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}, {"intensity", 1, "weight"}}, "HeatPoint"}},
        {},
    };
    return table;
}

}  // namespace veldkit
