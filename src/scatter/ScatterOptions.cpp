/*
 * Describes the scatter layer's script options as one static table: option names, conversions,
 * target fields in ScatterPlotData, units, ranges and the styles they belong to. Two list options,
 * notes and mBitmaps, also have their element fields described. The table is built once and then
 * shared by reference.
 */
#include "scatter/ScatterOptions.h"

#include "scatter/ScatterPlotData.h"

namespace veldkit {

namespace {

// The record comes in untyped and is cast without a check, so this may only stand in rows whose
// fields belong to ScatterPlotData. Here the two bitmap size rows use it.
bool bitmapStyle(const void* record) {
    return static_cast<const ScatterPlotData*>(record)->type == kScatterPlotType_Bitmap;
}

}  // namespace

const OptionTable& scatterOptionTable() {
    using C = OptionConversion;
    // A function-local static is built on the first call, and the language makes that safe when
    // several threads call at once.
    static const OptionTable table{
        "scatter",
        "ScatterDotOptions ScatterBitmapOptions ScatterIntensityOptions",
        {
            {"notes", C::List, "nodes", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"nodeIndexes", C::List, "nodeIndex", nullptr, 0, "points", kOpen, kOpen, true},
            {"mType", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, type), 0, "", 0, 3},
            {"level", C::PhaseFromLevel, VZ_OPTION_FIELD(ScatterPlotData, level), 0, "", 0, 2},
            // Read for every style, kept by the styles that use them.
            {"mAnimate", C::Boolean, VZ_OPTION_NO_FIELD, 0, ""},
            {"radius", C::Int32, VZ_OPTION_NO_FIELD, 0, "px", 0, kOpen},
            {"activeIndex", C::Int32, VZ_OPTION_NO_FIELD, 0, ""},
            {"colors", C::List, "colors", nullptr, 0, "#AARRGGBB", kOpen, kOpen, true, nullptr, "mType == 0"},
            {"mBitmaps", C::List, "bitmaps", nullptr, 0, "", kOpen, kOpen, true, nullptr, "mType == 1"},
            {"mBitmapWidth", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, bitmapWidth), 0, "px", 0, kOpen,
             false, bitmapStyle, "mType == 1"},
            {"mBitmapHeight", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, bitmapHeight), 0, "px", 0, kOpen,
             false, bitmapStyle, "mType == 1"},
            {"opacity", C::Float, VZ_OPTION_FIELD(ScatterPlotData, opacity), 0, "", 0, 1},
            {"visible", C::Boolean, VZ_OPTION_FIELD(ScatterPlotData, visible), 0, ""},
            {"minZoom", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, minZoom), 0, "zoom level", 0, 22},
            {"maxZoom", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, maxZoom), 0, "zoom level", 0, 22},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(ScatterPlotData, zIndex), 0, ""},
            {"draw3D", C::Boolean, VZ_OPTION_FIELD(ScatterPlotData, draw3D), 0, ""},
        },
        {{"notes",
          {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}, {"type", 0, ""}, {"intensity", 0, "weight"}},
          "ScatterPoint"},
         // The first image's kind decides for all of them.
         {"mBitmaps", {{"type", 0, "", true}, {"uri", 0, ""}}, "ScatterImage", "mType == 1"}},
        {},
    };
    // The reference stays valid until static destruction, so callers may keep it.
    return table;
}

}  // namespace veldkit
