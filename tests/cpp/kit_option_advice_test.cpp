// What the option tables tell about a mistaken key, a hiding absence and a colour text.
#include <gtest/gtest.h>

#include <string>

#include "aggregation/AggregationOptions.h"
#include "arcline/ArcLineOptions.h"
#include "groundoverlay/GroundOverlayOptionTable.h"
#include "heatmap/HeatOptions.h"
#include "kit/OptionAdvice.h"
#include "trail/TrailOptions.h"

namespace {

// Runs the option advice helpers on the overlays' own option tables, so a renamed key in a table
// can fail here too. A mistaken key goes through nearestOptionKey with the table it was meant for,
// and the same word can lead to different keys in different tables. The other tests cover colour
// texts, the message for a left-out option, whose row is first looked up by key, and the edit
// distance between keys.
TEST(KitOptionAdvice, NearestKeyForTyposCaseExtensionsAndListNames) {
    struct Case {
        const veldkit::OptionTable& table;
        const char* given;
        // An empty text means that no key should be suggested. Closeness in spelling is not the
        // sole measure: "visible" is four edits from "visibility" and "data" shares little with
        // "notes", yet both are matched.
        const char* meant;
    } cases[] = {
        {orbmap::aggregationOptionTable(), "visible", "visibility"},
        {veldkit::heatOptionTable(), "visibility", "visible"},
        {veldkit::heatOptionTable(), "radiusPixels", "radius"},
        {veldkit::heatOptionTable(), "data", "notes"},
        {veldkit::heatOptionTable(), "points", "notes"},
        {orbmap::aggregationOptionTable(), "notes", "nodes"},
        {veldkit::heatOptionTable(), "MAXZOOM", "maxZoom"},
        {veldkit::heatOptionTable(), "colours", "colors"},
        {veldkit::heatOptionTable(), "opactiy", "opacity"},
        {veldkit::arcLineOptionTable(), "width", "mWidth"},
        {veldkit::arcLineOptionTable(), "animate", "mAnimate"},
        // The trail's key has a capital L, the arc's not.
        {veldkit::trailOptionTable(), "mHighlightDuration", "mHighLightDuration"},
        {orbmap::groundOverlayOptionTable(), "opacity", "alpha"},
        {veldkit::heatOptionTable(), "alpha", "opacity"},
        {veldkit::heatOptionTable(), "weight", ""},
        {veldkit::heatOptionTable(), "id", ""},
        {veldkit::heatOptionTable(), "blur", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(veldkit::nearestOptionKey(c.given, c.table), c.meant) << c.given;
}

// Accepted are 3, 4, 6 or 8 hexadecimal digits in either case, as the samples show, and the
// leading # may be missing, as in "ff0000".
TEST(KitOptionAdvice, ColourTextsAsTheEngineReadsThem) {
    for (const char* good : {"#ff0000ff", "ff0000", "#f00", "#8f00", "#FFFFFF"})
        EXPECT_TRUE(veldkit::isColorText(good)) << good;
    // The rejected texts fail for different reasons: no digits at all, 5 or 9 of them, or a
    // character that is no hexadecimal digit. "0x00ff00" has a valid length of eight, so it is the
    // x that must rule it out.
    for (const char* bad : {"red", "rgba(255,0,0,1)", "", "#", "#12345", "#ff0000ff0", "#gg0000", "0x00ff00"})
        EXPECT_FALSE(veldkit::isColorText(bad)) << bad;
}

// The result of row() is dereferenced at once, so the keys named here must exist in their tables.
// An empty text means that leaving the option out hides nothing.
TEST(KitOptionAdvice, AbsenceHidesOnlyWhereTheMissingValueDoes) {
    const veldkit::OptionTable& heat = veldkit::heatOptionTable();
    const veldkit::OptionTable& trail = veldkit::trailOptionTable();
    // The messages are compared word for word, so a change of wording has to be made here as well.
    // For "maxZoom" the test asks only that there is some message.
    EXPECT_EQ(veldkit::absenceEffect(*heat.row("visible"), false), "read as false: the overlay is hidden");
    EXPECT_EQ(veldkit::absenceEffect(*heat.row("opacity"), false),
              "read as 0: the overlay is fully transparent");
    EXPECT_EQ(veldkit::absenceEffect(*heat.row("radius"), false), "read as 0: nothing is drawn");
    EXPECT_NE(veldkit::absenceEffect(*heat.row("maxZoom"), false), "");
    // With "minZoom" given the range is min above max, which leaves the default range.
    EXPECT_EQ(veldkit::absenceEffect(*heat.row("maxZoom"), true), "");
    EXPECT_EQ(veldkit::absenceEffect(*heat.row("zIndex"), false), "");
    // Read with defaults that show the trail.
    for (const char* key : {"visible", "opacity", "mWidth"})
        EXPECT_EQ(veldkit::absenceEffect(*trail.row(key), false), "") << key;
}

// Swapping two neighbouring letters costs one edit, where plain insertion, deletion and
// replacement would need two. Case is ignored, and against an empty key the distance is the other
// key's length. From "visible" to "visibility" the steps are: insert i before l, replace e by i,
// then add t and y.
TEST(KitOptionAdvice, KeyDistanceCountsTranspositionsOnce) {
    EXPECT_EQ(veldkit::optionKeyDistance("opacity", "opactiy"), 1u);
    EXPECT_EQ(veldkit::optionKeyDistance("Radius", "radius"), 0u);
    EXPECT_EQ(veldkit::optionKeyDistance("", "abc"), 3u);
    EXPECT_EQ(veldkit::optionKeyDistance("visible", "visibility"), 4u);
}

}  // namespace
