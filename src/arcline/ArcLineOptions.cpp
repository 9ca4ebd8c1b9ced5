/*
 * Describes the options of an arc-line overlay as data: a row pairs an option name with a
 * conversion, a target, a unit text and, where given, numeric bounds. Some rows bind straight to a
 * field of ArcLineData, while the list options and colorMapSize name their target as text, and
 * three of them share the gradient. A nested entry lists the numbers that make up one element of
 * notes.
 */
#include "arcline/ArcLineOptions.h"

#include "arcline/ArcLineData.h"

namespace veldkit {

const OptionTable& arcLineOptionTable() {
    using C = OptionConversion;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Option names are plain strings and may differ from the field they fill, as mWidth
    // does from width: renaming a field leaves the option name as it is.
    static const OptionTable table{
        "arcline",
        "ArcLineOverlayOptions",
        {
            {"notes", C::List, "cells", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"nodeIndexes", C::List, "nodeIndexes", nullptr, 0, "arcs", kOpen, kOpen, true},
            {"colors", C::List, "gradient", nullptr, 0, "#AARRGGBB", kOpen, kOpen, true},
            {"colorPoints", C::List, "gradient", nullptr, 0, "", 0, 1, true},
            {"colorMapSize", C::Int32, "gradient", nullptr, 0, "entries", 2, 2048, true},
            {"level", C::PhaseFromLevel, VZ_OPTION_FIELD(ArcLineData, level), 0, "", 0, 2},
            {"mWidth", C::Float, VZ_OPTION_FIELD(ArcLineData, width), 0, "1/2048 map width", 0, kOpen},
            {"opacity", C::Float, VZ_OPTION_FIELD(ArcLineData, opacity), 0, "", 0, 1},
            {"visible", C::Boolean, VZ_OPTION_FIELD(ArcLineData, visible), 0, ""},
            {"minZoom", C::Int32, VZ_OPTION_FIELD(ArcLineData, minZoom), 0, "zoom level", 0, 22},
            {"maxZoom", C::Int32, VZ_OPTION_FIELD(ArcLineData, maxZoom), 0, "zoom level", 0, 22},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(ArcLineData, zIndex), 0, ""},
            {"draw3D", C::Boolean, VZ_OPTION_FIELD(ArcLineData, draw3D), 0, ""},
            {"mAnimate", C::Boolean, VZ_OPTION_FIELD(ArcLineData, animate), 0, ""},
            {"mAnimateDuration", C::SaturatingInt32, VZ_OPTION_FIELD(ArcLineData, animateDuration), 0, "ms",
             0, kOpen},
            {"mHighlightDuration", C::SaturatingInt32, VZ_OPTION_FIELD(ArcLineData, highlightDuration), 0,
             "ms", 0, kOpen},
            {"mAnimateColor", C::ColorString, VZ_OPTION_FIELD(ArcLineData, animateColor), 0, "#AARRGGBB"},
        },
        {{"notes",
          {{"startLat", 0, "degrees"},
           {"startLng", 0, "degrees"},
           {"endLat", 0, "degrees"},
           {"endLng", 0, "degrees"},
           {"arc", 0, "degrees"}},
          "ArcLineNote"}},
        {},
    };
    return table;
}

}  // namespace veldkit
