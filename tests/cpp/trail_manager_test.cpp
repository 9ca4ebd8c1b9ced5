// The trail manager's stretches at a clock value, pulses, and the ribbons built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "trail/TrailManager.h"

using veldkit::SingleTrailNode;
using veldkit::TimeMapCoordinate;
using veldkit::TrailManager;
using veldkit::TrailStretch;
using veldkit::vec2;

namespace {

// Samples 1000 world units apart eastwards and 10 southwards, so every point is told apart.
TimeMapCoordinate sample(int i, int32_t time) { return {1000.0 * (i + 1), 10.0 * (i + 1), time}; }
vec2 pointOf(int i) { return vec2{1000.0 * (i + 1), 10.0 * (i + 1)}; }

// Owns the nodes it hands the manager's cutting functions.
struct Tracks {
    std::vector<std::unique_ptr<SingleTrailNode>> owned;
    std::vector<SingleTrailNode*> nodes;
    void add(std::vector<TimeMapCoordinate> points) {
        owned.push_back(std::make_unique<SingleTrailNode>(std::move(points)));
        nodes.push_back(owned.back().get());
    }
};

// Times 0, 100, 200, 300 with the window 0..300 and a highlight of 100: a period of 400.
struct FourPoints : ::testing::Test {
    FourPoints() {
        manager.setAnimateStartTime(0);
        manager.setAnimateEndTime(300);
        manager.setHighLightDuration(100);
        tracks.add({sample(0, 0), sample(1, 100), sample(2, 200), sample(3, 300)});
    }
    TrailStretch at(int64_t clock) {
        std::vector<TrailStretch> s = manager.generateCalculatedTrailNodes(tracks.nodes, clock);
        EXPECT_EQ(s.size(), 1u);
        return s.empty() ? TrailStretch{} : s[0];
    }
    TrailManager manager;
    Tracks tracks;
};

void expectPoints(const TrailStretch& got, const std::vector<vec2>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        // The head's weights are single precision.
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << what << " point " << i;
    }
}

vec2 lerp(vec2 a, vec2 b, double f) { return vec2{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

}  // namespace

TEST_F(FourPoints, StretchFromHeadBackToTail) {
    struct Case {
        int64_t clock;
        std::vector<vec2> want;
        const char* what;
    };
    const Case cases[] = {
        // Head midway between 100 and 200, tail stepped back to the sample before 50.
        {150, {lerp(pointOf(1), pointOf(2), 0.5), pointOf(1), pointOf(0)}, "clock 150"},
        // Still growing out of the start: D = C = P0, given once.
        {20, {lerp(pointOf(0), pointOf(1), 0.2), pointOf(0)}, "clock 20"},
        // Past the window's end the head waits on the last sample before 300; so does the tail.
        {350, {pointOf(2)}, "clock 350"},
        // Exactly on a sample: the head is that sample, given once.
        {200, {pointOf(2), pointOf(1), pointOf(0)}, "clock 200"},
        // The clock is reduced modulo the period: 550 is 150.
        {550, {lerp(pointOf(1), pointOf(2), 0.5), pointOf(1), pointOf(0)}, "clock 550"},
        // A clock running backwards is reduced into the period too: -250 is 150.
        {-250, {lerp(pointOf(1), pointOf(2), 0.5), pointOf(1), pointOf(0)}, "clock -250"},
    };
    for (const Case& c : cases) expectPoints(at(c.clock), c.want, c.what);
}

TEST_F(FourPoints, RibbonColoursRunFromHeadToTail) {
    std::vector<TrailStretch> stretches = manager.generateCalculatedTrailNodes(tracks.nodes, 150);
    const auto geometry = manager.generateDrawVertex(stretches);
    const std::vector<veldkit::vec6f>& v = geometry.first;
    ASSERT_EQ(v.size(), 6u);
    const float ratios[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].colorRatio, ratios[i]);
        EXPECT_FLOAT_EQ(v[2 * i].isUp, 0.0f);
        EXPECT_FLOAT_EQ(v[2 * i + 1].isUp, 2.0f);
    }
    // Interior vertices look at the next point; the end looks on past itself along the last
    // segment (P1 -> P0), never at itself.
    EXPECT_FLOAT_EQ(v[2].nextX, float(pointOf(0).x));
    const vec2 beyond = {2 * pointOf(0).x - pointOf(1).x, 2 * pointOf(0).y - pointOf(1).y};
    EXPECT_FLOAT_EQ(v[4].nextX, float(beyond.x));
    EXPECT_FLOAT_EQ(v[4].nextY, float(beyond.y));
    EXPECT_FALSE(v[4].nextX == v[4].x && v[4].nextY == v[4].y);
}

TEST_F(FourPoints, PeriodOfZeroLeavesTheClockUnreduced) {
    manager.setAnimateEndTime(0);
    manager.setHighLightDuration(0);
    EXPECT_EQ(manager.getPeriod(), 0);
    EXPECT_EQ(manager.reduceClock(150), 150);
    EXPECT_EQ(manager.pulseCount(), 0);
    // Nothing divides by the period: the stretch is cut at T = 150 as given.
    EXPECT_FALSE(at(150).empty());
    manager.setAnimateEndTime(-50);  // a negative period
    EXPECT_EQ(manager.reduceClock(-7), -7);
    EXPECT_EQ(manager.pulseCount(), 0);
    EXPECT_FALSE(at(-7).empty());
}

TEST(TrailManager, TrackStartingAfterTheHead) {
    TrailManager m;
    m.setAnimateStartTime(0);
    m.setAnimateEndTime(1000);
    m.setHighLightDuration(100);
    Tracks tracks;
    tracks.add({sample(0, 500), sample(1, 600), sample(2, 700)});
    // T = 150 lies before the first sample: the track has not started and shows nothing (taking
    // P1 as the head would draw its first segment before it is flown).
    const std::vector<TrailStretch> s = m.generateCalculatedTrailNodes(tracks.nodes, 150);
    ASSERT_EQ(s.size(), 1u);
    expectPoints(s[0], {pointOf(0)}, "late track");
    EXPECT_TRUE(m.generateDrawVertex(s).first.empty());
    // From its first sample on it grows as any other.
    expectPoints(m.generateCalculatedTrailNodes(tracks.nodes, 550)[0],
                 {lerp(pointOf(0), pointOf(1), 0.5), pointOf(0)}, "started");
}

TEST(TrailManager, ShortTracksAreSkippedAndUnsortedTracksAreSorted) {
    TrailManager m;
    m.setAnimateStartTime(0);
    m.setAnimateEndTime(300);
    m.setHighLightDuration(100);
    Tracks tracks;
    tracks.add({});
    tracks.add({sample(0, 50)});
    // The four-point track given backwards, with two samples of equal time kept in order.
    tracks.add({sample(3, 300), sample(2, 200), sample(1, 100), sample(0, 0)});
    tracks.add({sample(0, 0), sample(1, 100), sample(4, 100), sample(2, 200)});
    EXPECT_EQ(tracks.nodes[2]->getTimeMapCoordinates()[0].time, 0);
    EXPECT_EQ(tracks.nodes[3]->getTimeMapCoordinates()[1].x, pointOf(1).x);
    EXPECT_EQ(tracks.nodes[3]->getTimeMapCoordinates()[2].x, pointOf(4).x);
    const std::vector<TrailStretch> s = m.generateCalculatedTrailNodes(tracks.nodes, 150);
    ASSERT_EQ(s.size(), 2u);
    expectPoints(s[0], {lerp(pointOf(1), pointOf(2), 0.5), pointOf(1), pointOf(0)}, "sorted");
    // The head brackets the later of the two samples at 100; the stretch runs back through both.
    expectPoints(s[1], {lerp(pointOf(4), pointOf(2), 0.5), pointOf(4), pointOf(1), pointOf(0)},
                 "equal times");
}

TEST(TrailManager, RepeatedSamplesNeverGiveZeroLengthSegments) {
    TrailManager m;
    m.setAnimateStartTime(0);
    m.setAnimateEndTime(1000);
    m.setHighLightDuration(400);
    Tracks tracks;
    // An object that stands still for a while: the same position at 100, 200 and 300.
    tracks.add({sample(0, 0),
                sample(1, 100),
                {pointOf(1).x, pointOf(1).y, 200},
                {pointOf(1).x, pointOf(1).y, 300},
                sample(2, 400),
                sample(3, 500)});
    for (int64_t clock = 0; clock < m.getPeriod(); clock += 7) {
        const std::vector<TrailStretch> s = m.generateCalculatedTrailNodes(tracks.nodes, clock);
        ASSERT_EQ(s.size(), 1u);
        for (size_t i = 1; i < s[0].size(); ++i)
            EXPECT_FALSE(s[0][i].x == s[0][i - 1].x && s[0][i].y == s[0][i - 1].y) << "clock " << clock;
        const auto g = m.generateDrawVertex(s);
        for (const veldkit::vec6f& v : g.first)
            EXPECT_FALSE(v.x == v.nextX && v.y == v.nextY) << "clock " << clock;
    }
}

// The end vertex continues the last segment past the last point; a last step smaller than half
// a float step at the end (the point before lies in a finer binade) must not round back onto it.
TEST(TrailManager, RibbonEndKeepsADirectionAcrossABinade) {
    veldkit::TrailStretches stretch;
    stretch.points = {{0.5, 0}, {double(0.99999994f), 0}, {1.0, 0}};
    stretch.starts = {0, 3};
    veldkit::TrailGeometry g;
    TrailManager::appendDrawVertex(stretch, {0, 0}, g);
    const auto lists = g.expand();
    ASSERT_EQ(lists.first.size(), 6u);
    for (const veldkit::vec6f& v : lists.first) EXPECT_FALSE(v.x == v.nextX && v.y == v.nextY) << v.x;
    EXPECT_GT(lists.first.back().nextX, 1.0f);
}

// The head between two samples near the world's centre lies on their segment: weights that do
// not sum to 1 would move it by world units.
TEST(TrailManager, InterpolatedHeadStaysOnItsSegmentFarFromTheOrigin) {
    TrailManager m;
    m.setAnimateStartTime(0);
    m.setAnimateEndTime(1000);
    m.setHighLightDuration(200);
    const double x0 = 134217728.0 + 0.37, y0 = 100000000.0;
    std::vector<TimeMapCoordinate> track = {{x0, y0, 0}, {x0, y0 + 3000, 1000}};
    std::vector<SingleTrailNode*> nodes = {new SingleTrailNode(track)};
    for (int64_t clock : {1, 333, 500, 777, 999}) {
        const std::vector<TrailStretch> s = m.generateCalculatedTrailNodes(nodes, clock);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].front().x, x0) << clock;
        EXPECT_NEAR(s[0].front().y, y0 + 3.0 * double(clock), 1e-6) << clock;
    }
    for (auto* n : nodes) delete n;
}

TEST(TrailManager, ExtremeWindowsStayInRange) {
    TrailManager m;
    m.setAnimateStartTime(std::numeric_limits<int32_t>::min());
    m.setAnimateEndTime(std::numeric_limits<int32_t>::max());
    m.setHighLightDuration(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.getPeriod(), (int64_t(1) << 32) - 1 + std::numeric_limits<int32_t>::max());
    Tracks tracks;
    tracks.add({sample(0, std::numeric_limits<int32_t>::min()), sample(1, 0),
                sample(2, std::numeric_limits<int32_t>::max())});
    for (int64_t clock : {int64_t(0), int64_t(1) << 31, (int64_t(1) << 33) + 5,
                          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        const int64_t t = m.reduceClock(clock);
        EXPECT_GE(t, 0);
        EXPECT_LT(t, m.getPeriod());
        const std::vector<TrailStretch> s = m.generateCalculatedTrailNodes(tracks.nodes, clock);
        ASSERT_EQ(s.size(), 1u);
        for (const vec2& p : s[0]) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_GE(p.x, pointOf(0).x);
            EXPECT_LE(p.x, pointOf(2).x);
        }
    }
}

TEST(TrailManager, PulseClocks) {
    struct Case {
        int32_t interval, start, end, highlight;
        int64_t clock;
        std::vector<int64_t> want;
        const char* what;
    };
    const Case cases[] = {
        {200, 0, 900, 100, 0, {0, 200, 400, 600, 800}, "period 1000, 5 pulses"},
        {200, 0, 900, 100, 300, {300, 500, 700, 900, 100}, "wrapped into the period"},
        {300, 0, 900, 100, 0, {0, 300, 600}, "1000 / 300 is 3, truncated"},
        {0, 0, 900, 100, 0, {}, "interval 0"},
        {-200, 0, 900, 100, 0, {}, "negative interval"},
        {200, 0, -900, 100, 0, {}, "negative period"},
    };
    for (const Case& c : cases) {
        TrailManager m;
        m.setPulseInterval(c.interval);
        m.setAnimateStartTime(c.start);
        m.setAnimateEndTime(c.end);
        m.setHighLightDuration(c.highlight);
        EXPECT_EQ(m.pulseClocks(c.clock), c.want) << c.what;
    }
    // Two billion pulses a frame would never finish: the count is capped.
    TrailManager m;
    m.setPulseInterval(1);
    m.setAnimateEndTime(2000000000);
    m.setHighLightDuration(1000);
    EXPECT_EQ(m.pulseCount(), 2000001000);
    EXPECT_EQ(int64_t(m.pulseClocks(0).size()), TrailManager::kMaxPulses);
}

TEST_F(FourPoints, PulsesConcatenateWithOffsetIndices) {
    manager.setPulseInterval(100);
    const std::vector<int64_t> clocks = manager.pulseClocks(150);
    ASSERT_EQ(clocks, (std::vector<int64_t>{150, 250, 350, 50}));
    const auto pulses = manager.generateCalculatedTrailPulseNodes(tracks.nodes, clocks);
    ASSERT_EQ(pulses.size(), 4u);
    expectPoints(pulses[0][0], at(150), "pulse 0");
    expectPoints(pulses[3][0], at(50), "pulse 3");
    size_t vertices = 0, indices = 0;
    for (const auto& p : pulses)
        for (const TrailStretch& s : p)
            if (s.size() >= 2) {
                vertices += 2 * s.size();
                indices += 6 * (s.size() - 1);
            }
    const auto g = manager.generateDrawPulseVertex(pulses);
    EXPECT_EQ(g.first.size(), vertices);
    EXPECT_EQ(g.second.size(), indices);
    // The second pulse's first triangle starts right after the first pulse's vertices.
    const size_t firstPulseVertices = 2 * pulses[0][0].size();
    EXPECT_EQ(g.second[6 * (pulses[0][0].size() - 1)], firstPulseVertices);
    for (uint32_t i : g.second) EXPECT_LT(i, g.first.size());
}

TEST(TrailManager, RibbonCountsAndCentring) {
    const TrailManager m;
    // n points give 2n vertices and 6(n - 1) indices, triangles (k, k+1, k+2); fewer than 2 none.
    for (size_t n : {0u, 1u, 2u, 3u, 10u}) {
        std::vector<TrailStretch> stretches(2);
        for (size_t i = 0; i < n; ++i) {
            stretches[0].push_back(pointOf(int(i)));
            stretches[1].push_back(pointOf(int(i + 20)));
        }
        const auto g = m.generateDrawVertex(stretches);
        const size_t per = n >= 2 ? 2 * n : 0;
        ASSERT_EQ(g.first.size(), 2 * per) << n;
        ASSERT_EQ(g.second.size(), n >= 2 ? 12 * (n - 1) : 0) << n;
        for (size_t k = 0; n >= 2 && k < 2 * n - 2; ++k) {
            EXPECT_EQ(g.second[3 * k], k);
            EXPECT_EQ(g.second[3 * k + 2], k + 2);
            EXPECT_EQ(g.second[6 * (n - 1) + 3 * k], per + k);
        }
    }
    // Positions near the world's far corner keep their unit steps once the centre is
    // subtracted in double: float alone would round them to steps of 16.
    const vec2 centre{2.5e8, 2.5e8};
    const std::vector<TrailStretch> near = {{vec2{2.5e8 + 3, 2.5e8 - 5}, vec2{2.5e8 + 4, 2.5e8 - 5}}};
    const auto g = m.generateDrawVertex(near, centre);
    EXPECT_FLOAT_EQ(g.first[0].x, 3.0f);
    EXPECT_FLOAT_EQ(g.first[0].y, -5.0f);
    EXPECT_FLOAT_EQ(g.first[0].nextX, 4.0f);
    EXPECT_FLOAT_EQ(g.first[2].nextX, 5.0f);
}

TEST(TrailManager, SettingsAndOwnership) {
    TrailManager m;
    EXPECT_FLOAT_EQ(m.getOpacity(), 1.0f);
    EXPECT_EQ(m.getScreenWidth(), 1024);
    EXPECT_EQ(m.getHighLightDuration(), 500);
    EXPECT_EQ(m.getAnimateEndTime(), 1000);
    EXPECT_FALSE(m.isGradientChanged());
    const veldkit::RGBColor colors[2] = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(0, 0, 1, 1)};
    const float stops[2] = {0, 1};
    m.setGradient(new veldkit::Gradient(colors, stops, 2, 16));
    EXPECT_TRUE(m.isGradientChanged());
    m.clearGradientChanged();
    m.setGradient(new veldkit::Gradient(colors, stops, 2, 8));  // the first is deleted (ASan checks)
    EXPECT_TRUE(m.isGradientChanged());
    EXPECT_EQ(m.getGradient()->colorMapSize, 8);

    std::vector<SingleTrailNode*> data = {new SingleTrailNode({sample(0, 0), sample(1, 1)})};
    m.setData(data);
    EXPECT_TRUE(data.empty());
    ASSERT_EQ(m.getData().size(), 1u);
    // The getter hands out the manager's own list, not a copy.
    EXPECT_EQ(&m.getData(), &m.getData());
    std::vector<SingleTrailNode*> next = {new SingleTrailNode({sample(2, 0)})};
    m.setData(next);  // the first node is deleted
    EXPECT_EQ(m.getData()[0]->getTimeMapCoordinates().size(), 1u);
}

TEST(TrailManager, FramePathMatchesTheStretchLists) {
    // The layer's one-pass path over the packed tracks against the lists of stretches, on
    // tracks of every kind: short, unsorted, standing still, starting late, ending early.
    TrailManager m;
    m.setAnimateStartTime(100);
    m.setAnimateEndTime(900);
    m.setHighLightDuration(150);
    m.setPulseInterval(250);
    std::vector<SingleTrailNode*> data;
    uint32_t seed = 99;
    auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int k = 0; k < 60; ++k) {
        std::vector<TimeMapCoordinate> points;
        const int n = int(next() % 12);
        for (int i = 0; i < n; ++i)
            points.push_back({double(next() % 5000), double(next() % 5000), int32_t(next() % 1200) - 100});
        if (k % 7 == 0 && n > 2) points[1] = {points[0].x, points[0].y, points[1].time};
        data.push_back(new SingleTrailNode(std::move(points)));
    }
    std::vector<SingleTrailNode*> copy = data;
    m.setData(copy);
    const vec2 origin{1234.5, 987.25};
    for (int64_t clock = -40; clock < 2 * m.getPeriod(); clock += 13) {
        veldkit::TrailGeometry frame;
        for (int64_t c : m.pulseClocks(clock)) m.appendFrame(c, origin, frame);
        const auto lists = m.generateDrawPulseVertex(
            m.generateCalculatedTrailPulseNodes(m.getData(), m.pulseClocks(clock)), origin);
        const auto expanded = frame.expand();
        ASSERT_EQ(expanded.first.size(), lists.first.size()) << "clock " << clock;
        ASSERT_EQ(expanded.second, lists.second) << "clock " << clock;
        for (size_t i = 0; i < expanded.first.size(); ++i) {
            EXPECT_EQ(expanded.first[i].x, lists.first[i].x);
            EXPECT_EQ(expanded.first[i].nextY, lists.first[i].nextY);
            EXPECT_EQ(expanded.first[i].colorRatio, lists.first[i].colorRatio);
        }
    }
}
