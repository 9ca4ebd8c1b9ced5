// Scatter marks as one sprite (or quad) each: what a frame asks of GL, still frames that hand GL
// no data, and the circle's outline laid over its disc within the one mark.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "scatter/ScatterPass.h"
#include "scatter_fixture.h"
#include "support/gl_counter.h"

using vztest::Pixel;
using vztest::ScatterFixture;

namespace {

constexpr int kBg = 0x30;

std::unique_ptr<veldkit::ScatterPlotData> styleData(veldkit::ScatterPlotType type, bool raised,
                                                    const std::vector<vztest::ScatterPoint>& pts) {
    auto d = vztest::scatterData(type, pts);
    d->draw3D = raised;
    if (type == veldkit::kScatterPlotType_Dot) {
        d->colors = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(0, 1, 0, 1)};
        d->radius = 8;
    } else if (type == veldkit::kScatterPlotType_Bitmap) {
        d->bitmaps = {vztest::solidBitmap(16, 16, 255, 0, 0), vztest::solidBitmap(16, 16, 0, 255, 0)};
        d->bitmapWidth = 16;
        d->bitmapHeight = 16;
    }
    return d;
}

uint64_t uploadedByOneFrame(ScatterFixture& f) {
    vztest::glWork().reset(f.map.width(), f.map.height());
    f.render();
    return vztest::glWork().bytesUploaded;
}

}  // namespace

TEST(ScatterMarks, OneVertexAMarkAndNoUploadWhileNothingChanged) {
    struct Case {
        veldkit::ScatterPlotType type;
        bool raised;
        const char* what;
    };
    const Case cases[] = {
        {veldkit::kScatterPlotType_Dot, false, "dots"},
        {veldkit::kScatterPlotType_Dot, true, "raised dots"},
        {veldkit::kScatterPlotType_Bitmap, false, "bitmaps"},
        {veldkit::kScatterPlotType_Bitmap, true, "raised bitmaps"},
        {veldkit::kScatterPlotType_Circle, false, "circles"},
        {veldkit::kScatterPlotType_Circle, true, "raised circles"},
    };
    const std::vector<vztest::ScatterPoint> pts = {
        {30, 20, 0, 2000}, {30.3, 20.4, 1, 900}, {29.8, 19.7, 0, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScatterFixture f(160, 120, 30, 20, 6);
        auto d = styleData(c.type, c.raised, pts);
        const int64_t id = f.controller().addScatter(d.get(), nullptr);
        // Marks are point sprites: one vertex of 16 bytes a mark, no triangles.
        const uint64_t markBytes = 16;
        EXPECT_GT(uploadedByOneFrame(f), 0u);
        EXPECT_EQ(vztest::glWork().drawCalls, 1u);
        EXPECT_EQ(vztest::glWork().triangles, 0u);
        EXPECT_EQ(vztest::glWork().vertices, 3u);
        const std::vector<uint8_t> first = f.map.pixels();
        EXPECT_GT(f.changedAround(30, 20, 6), 0) << "the mark is drawn";

        EXPECT_EQ(uploadedByOneFrame(f), 0u) << "a still frame gathers and uploads nothing";
        EXPECT_EQ(vztest::glWork().drawCalls, 1u);
        EXPECT_TRUE(f.map.pixels() == first) << "and shows the same picture";

        mapengine::CameraUpdate pan;
        pan.hasLng = true;
        pan.lng = 20.01;
        mapengine::setCamera(f.map.id(), pan);
        EXPECT_GE(uploadedByOneFrame(f), 3 * markBytes) << "a pan gathers the marks again";
        EXPECT_EQ(uploadedByOneFrame(f), 0u);

        // The same points through an update: gathered again, drawn where they were.
        auto again = styleData(c.type, c.raised, pts);
        f.controller().updateScatter(id, again.get());
        EXPECT_GE(uploadedByOneFrame(f), 3 * markBytes);
        EXPECT_EQ(vztest::glWork().vertices, 3u);
    }
}

TEST(ScatterMarks, OutlineIsLaidOverTheDiscAsTwoBlendsWould) {
    ScatterFixture f(200, 200, 30, 20, 6);
    // Defaults: radii 0..30 px over intensities 0..2000, a 4 px outline of white at alpha 15
    // centred on the rim. Intensity 0 gives a disc of radius 0: only the outline's inner half.
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Circle, {{30, 19.12, 0, 2000}, {30, 20.88, 0, 0}});
    f.controller().addScatter(d.get(), nullptr);
    ASSERT_TRUE(f.render().drawn);

    const uint32_t colour = uint32_t(veldkit::ScatterPlotManager::kDefaultCircleColor);
    const double fa = double(colour >> 24) / 255.0, sa = 15.0 / 255.0;
    auto over = [](double src, double alpha, double dst) { return src * alpha + dst * (1 - alpha); };
    const MapVector2f c = f.screenOf(30, 19.12);
    // One pixel inside the rim: fill, then the outline over it.
    const Pixel inner = f.map.pixel(int(std::lround(c.x)) + 29, int(std::lround(c.y)));
    const int shifts[3] = {16, 8, 0};
    for (int k = 0; k < 3; ++k) {
        const double filled = over(double((colour >> shifts[k]) & 0xFF), fa, kBg);
        EXPECT_NEAR(inner[size_t(k)], over(255, sa, filled), 1.5) << "channel " << k;
    }
    // A disc of radius 0: the outline covers its centre once, not once per overlapping piece.
    const MapVector2f z = f.screenOf(30, 20.88);
    const Pixel centre = f.map.pixel(int(std::lround(z.x)), int(std::lround(z.y)));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[size_t(k)], over(255, sa, kBg), 1.5) << "channel " << k;
    // The pixel centres within 2 px of the point: pi * 2^2, give or take where the point falls.
    const int spot = f.changedAround(30, 20.88, 6);
    EXPECT_GE(spot, 9);
    EXPECT_LE(spot, 16);
}

// The index list is kept and grown: more marks after an update than any frame drew before must
// all be drawn, in every mark style.
TEST(ScatterMarks, MoreMarksThanTheKeptIndexListAreAllDrawn) {
    const veldkit::ScatterPlotType types[] = {veldkit::kScatterPlotType_Dot, veldkit::kScatterPlotType_Bitmap,
                                              veldkit::kScatterPlotType_Circle};
    std::vector<vztest::ScatterPoint> many;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) many.push_back({19.0 + 0.5 * j, 29.0 + 0.5 * i, 0, 2000});
    for (veldkit::ScatterPlotType type : types) {
        SCOPED_TRACE(int(type));
        ScatterFixture f(200, 160, 20, 30, 6);
        auto few = styleData(type, false, {{20, 30, 0, 2000}});
        const int64_t id = f.controller().addScatter(few.get(), nullptr);
        // Marks draw as sprites, which need no index list: as quads here.
        veldkit::setScatterSpritesAllowed(false);
        uploadedByOneFrame(f);
        EXPECT_EQ(vztest::glWork().triangles, 2u);

        auto more = styleData(type, false, many);
        f.controller().updateScatter(id, more.get());
        uploadedByOneFrame(f);
        veldkit::setScatterSpritesAllowed(true);
        EXPECT_EQ(vztest::glWork().triangles, 2 * many.size());
        for (const vztest::ScatterPoint& p : many)
            EXPECT_GT(f.changedAround(p.lat, p.lng, 3), 0) << p.lat << ", " << p.lng;
    }
}
