/*
 * Describes the options of an aggregation overlay as one constant table, pairing keys with a
 * conversion, a unit text and, for plain values, a field of AggregationBridgeOverlayInfo. Nothing
 * is converted here; callers of aggregationOptionTable get data to work from. List and object rows
 * carry a name and a null pointer where the others give a field, and the two lists at the end
 * spell out the members of nodes and geoReferencePoint.
 */
#include "aggregation/AggregationOptions.h"

#include "aggregation/AggregationBridgeOverlayInfo.h"

namespace orbmap {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const veldkit::OptionTable& aggregationOptionTable() {
    using C = veldkit::OptionConversion;
    using veldkit::kOpen;
    using R = AggregationBridgeOverlayInfo;
    // Keys and fields can differ in name: displayLevel goes with level, mAnimate with animate.
    // Heights count fiftieths of the cell radius, so a full column with maxHeight 100 stands two
    // radii high.
    static const veldkit::OptionTable table{
        "aggregation",
        "AggregationOverlayOptions",
        {
            {"nodes", C::List, "nodes", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"type", C::Int32, VZ_OPTION_FIELD(R, type), 0, "", 0, 1},
            {"size", C::Number, VZ_OPTION_FIELD(R, size), 0, "m", 0, kOpen},
            {"gap", C::Number, VZ_OPTION_FIELD(R, gap), 0, "m", 0, kOpen},
            {"opacity", C::FiniteFloat, VZ_OPTION_FIELD(R, opacity), 0, "", 0, 1},
            {"visibility", C::Boolean, VZ_OPTION_FIELD(R, visibility), 0, ""},
            {"minZoom", C::Int32, VZ_OPTION_FIELD(R, minZoom), 0, "zoom level", 0, 22},
            {"maxZoom", C::Int32, VZ_OPTION_FIELD(R, maxZoom), 0, "zoom level", 0, 22},
            {"displayLevel", C::PhaseFromLevel, VZ_OPTION_FIELD(R, level), 0, "", 0, 2},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(R, zIndex), 0, ""},
            {"draw3D", C::Boolean, VZ_OPTION_FIELD(R, draw3D), 0, ""},
            {"minHeight", C::Number, VZ_OPTION_FIELD(R, minHeight), 0, "1/50 cell radius", 0, kOpen},
            {"maxHeight", C::Number, VZ_OPTION_FIELD(R, maxHeight), 0, "1/50 cell radius", 0, kOpen},
            {"minIntensity", C::Number, VZ_OPTION_FIELD(R, minIntensity), 0, "summed weight"},
            {"maxIntensity", C::Number, VZ_OPTION_FIELD(R, maxIntensity), 0, "summed weight"},
            {"rangeFlag", C::Boolean, VZ_OPTION_FIELD(R, rangeFlag), 0, ""},
            {"mAnimate", C::Boolean, VZ_OPTION_FIELD(R, animate), 0, ""},
            {"mAnimateDuration", C::Int32, VZ_OPTION_FIELD(R, animateDuration), 0, "ms", 0, kOpen},
            {"colors", C::List, "colors", nullptr, 0, "#AARRGGBB", kOpen, kOpen, true},
            {"colorPoints", C::List, "colorPoints", nullptr, 0, "", 0, 1, true},
            {"geoReferencePoint", C::Object, "geoReferenceLat", nullptr, 0, "degrees", kOpen, kOpen, true},
        },
        {{"nodes",
          {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}, {"intensity", 0, "weight"}},
          "AggregationPoint"}},
        {{"geoReferencePoint",
          {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}},
          "AggregationOverlayOptions.geoReferencePoint"}},
    };
    return table;
}

}  // namespace orbmap
