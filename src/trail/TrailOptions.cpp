/*
 * Declares the options of a trail overlay as data: one row per option ties its key to a
 * conversion, a TrailData field, a starting value, a unit and limits. Nothing is parsed here; a
 * caller takes the table by reference and applies it to a record. The one piece of logic is a
 * predicate attached to the pulse interval's row.
 */
#include "trail/TrailOptions.h"

#include "trail/TrailData.h"

namespace veldkit {

namespace {

// The cast is unchecked, so record must point to a TrailData; 1 is the value of TRAIL_PULSE.
bool pulses(const void* record) { return static_cast<const TrailData*>(record)->type == 1; }

}  // namespace

// Built on the first call and shared by every later one, so the reference stays valid until static
// destruction.
const OptionTable& trailOptionTable() {
    using C = OptionConversion;
    // Cells are positional. Rows with nullptr bind no single field. The time rows work together:
    // start 0, end 2000 and highlight 1000 make getPeriod() 3000, so an interval of 200 gives 15
    // pulses, under kMaxPulses.
    static const OptionTable table{
        "trail",
        "TrailOverlayOptions",
        {
            {"notes", C::List, "cells", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"nodeIndexes", C::List, "nodeIndexes", nullptr, 0, "tracks", kOpen, kOpen, true},
            {"type", C::Int32, VZ_OPTION_FIELD(TrailData, type), 0, "", 0, 1},
            {"level", C::PhaseFromLevel, VZ_OPTION_FIELD(TrailData, level), 0, "", 0, 2},
            {"mPulseInterval", C::Time, VZ_OPTION_FIELD(TrailData, pulseInterval), 200, "time units", 0,
             kOpen, false, pulses, "type == 1"},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(TrailData, zIndex), 0, ""},
            {"opacity", C::Float, VZ_OPTION_FIELD(TrailData, opacity), 1, "", 0, 1},
            {"visible", C::Boolean, VZ_OPTION_FIELD(TrailData, visible), 1, ""},
            {"minZoom", C::Int32, VZ_OPTION_FIELD(TrailData, minZoom), 0, "zoom level", 0, 22},
            {"maxZoom", C::Int32, VZ_OPTION_FIELD(TrailData, maxZoom), 0, "zoom level", 0, 22},
            {"mWidth", C::Float, VZ_OPTION_FIELD(TrailData, width), 4, "1/2048 map width", 0, kOpen},
            {"mAnimate", C::Boolean, VZ_OPTION_FIELD(TrailData, animate), 1, ""},
            {"mHighLightDuration", C::Time, VZ_OPTION_FIELD(TrailData, highLightDuration), 1000, "time units",
             0, kOpen},
            {"mAnimateStartTime", C::Time, VZ_OPTION_FIELD(TrailData, animateStartTime), 0, "time units"},
            {"mAnimateEndTime", C::Time, VZ_OPTION_FIELD(TrailData, animateEndTime), 2000, "time units"},
            {"mPlayRatio", C::Float, VZ_OPTION_FIELD(TrailData, playRatio), 1, "", 0, kOpen},
            {"colors", C::List, "gradient", nullptr, 0, "#AARRGGBB", kOpen, kOpen, true},
            {"colorPoints", C::List, "gradient", nullptr, 0, "", 0, 1, true},
            {"colorMapSize", C::Int32, "gradient", nullptr, 0, "entries", 2, 2048, true},
        },
        {{"notes", {{"trailData", 0, ""}}, "TrailNote"},
         {"trailData",
          {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}, {"time", 1, "time units"}},
          "TrailPoint"}},
        {},
    };
    return table;
}

}  // namespace veldkit
