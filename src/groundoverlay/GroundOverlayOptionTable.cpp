/*
 * Describes the ground overlay's script options as one table, which GroundOverlayParam walks while
 * it parses. Rows bound to a field of GroundOverlayOptions are filled from the table, while icon,
 * boundsType and bounds have no field and are handled by the parser's own code.
 */
#include "groundoverlay/GroundOverlayOptionTable.h"

#include "groundoverlay/GroundOverlayOptions.h"

namespace orbmap {

const veldkit::OptionTable& groundOverlayOptionTable() {
    using C = veldkit::OptionConversion;
    using veldkit::kOpen;
    using R = GroundOverlayOptions;
    // Built on the first call and shared by later ones. The row order must match the parser's
    // steps: icon, boundsType, bounds, then the rest. The nested bounds object is listed in two
    // shapes, told apart by boundsType: 0 takes four edges, 1 takes a scale level, anchors and a
    // position.
    static const veldkit::OptionTable table{
        "ground",
        "GroundEdgeOptions GroundPositionOptions",
        {
            {"icon", C::Object, "bitmap", nullptr, 0, "", kOpen, kOpen, true},
            {"boundsType", C::Int32, VZ_OPTION_NO_FIELD, 0, "", 0, 1},
            {"bounds", C::Object, "bounds", nullptr, 0, "degrees", kOpen, kOpen, true},
            {"visible", C::Boolean, VZ_OPTION_FIELD(R, visible), 1, ""},
            {"alpha", C::Float, VZ_OPTION_FIELD(R, alpha), 1, "", 0, 1},
            {"zIndex", C::Int32, VZ_OPTION_FIELD(R, zIndex), 0, ""},
            {"level", C::GroundPhaseFromLevel, VZ_OPTION_FIELD(R, level), 1, "", 0, 2},
        },
        {},
        {{"icon", {{"type", 0, ""}, {"uri", 0, ""}}, "GroundIcon"},
         {"bounds",
          {{"left", 0, "degrees"}, {"top", 0, "degrees"}, {"right", 0, "degrees"}, {"bottom", 0, "degrees"}},
          "GroundEdgeBounds",
          "boundsType == 0"},
         {"bounds",
          {{"scaleLevel", 0, "zoom level"},
           {"anchorX", 0.5, ""},
           {"anchorY", 0.5, ""},
           {"position", 0, "degrees"}},
          "GroundPositionBounds",
          "boundsType == 1"},
         {"bounds.position",
          {{"lat", 0, "degrees"}, {"lng", 0, "degrees"}},
          "GroundPositionBounds.position",
          "boundsType == 1"}},
    };
    return table;
}

}  // namespace orbmap
