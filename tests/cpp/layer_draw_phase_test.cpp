// Script "level" values to draw phases, for the overlays and for ground overlays.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "layer/DrawPhase.h"

namespace {

// Feeds levels to drawPhaseForLevel twice, once with the level alone and once with
// MAP_DRAW_AFTER_GRATICULE as second argument. The two results differ for level 2 only, where that
// argument takes the place of MAP_DRAW_TOP. The int32_t limits and -1 must fall back to the
// coastline phase, just as 3 does.
TEST(DrawPhase, LevelsChooseThePhaseAndAnythingElseDrawsAfterTheCoastlines) {
    struct Case {
        int32_t level;
        MapDrawCallBackType overlay, ground;
    };
    const Case cases[] = {
        {0, MAP_DRAW_AFTER_LAND, MAP_DRAW_AFTER_LAND},
        {1, MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_AFTER_COASTLINE},
        {2, MAP_DRAW_TOP, MAP_DRAW_AFTER_GRATICULE},
        {3, MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_AFTER_COASTLINE},
        {-1, MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_AFTER_COASTLINE},
        {std::numeric_limits<int32_t>::min(), MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_AFTER_COASTLINE},
        {std::numeric_limits<int32_t>::max(), MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_AFTER_COASTLINE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(veldkit::drawPhaseForLevel(c.level), c.overlay) << c.level;
        EXPECT_EQ(veldkit::drawPhaseForLevel(c.level, MAP_DRAW_AFTER_GRATICULE), c.ground) << c.level;
    }
}

}  // namespace
