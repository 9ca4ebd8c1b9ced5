#include "trail/TrailManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldkit {

namespace {

// First index in [first, last) whose time is at least t (last when none).
size_t firstAtOrAfter(const int32_t* times, size_t first, size_t last, int64_t t) {
    if (t <= std::numeric_limits<int32_t>::min()) return first;
    if (t > std::numeric_limits<int32_t>::max()) return last;
    return size_t(std::lower_bound(times + first, times + last, int32_t(t)) - times);
}

vec2 at(const TimeMapCoordinate& c) { return vec2{c.x, c.y}; }

// Records of one frame: far below the restart index, and the index count fits a GLsizei.
constexpr size_t kMaxRecords = size_t(1) << 28;

// Collects one stretch into a flat list; repeated positions would give the ribbon
// zero-length directions.
struct StretchSink {
    TrailStretches& out;
    size_t start = 0;
    void begin() { start = out.points.size(); }
    void add(vec2 v) {
        if (out.points.size() > start && out.points.back().x == v.x && out.points.back().y == v.y) return;
        out.points.push_back(v);
    }
    void end() { out.starts.push_back(uint32_t(out.points.size())); }
};

}  // namespace

TrailManager::TrailManager() { setOpacity(1.0f); }

Gradient* TrailManager::createDefaultGradient() {
    // An amber head fading out towards the tail.
    const RGBColor colors[3] = {RGBColor(1.0f, 0.85f, 0.3f, 1.0f), RGBColor(1.0f, 0.45f, 0.1f, 0.8f),
                                RGBColor(0.9f, 0.2f, 0.1f, 0.0f)};
    const float stops[3] = {0.0f, 0.4f, 1.0f};
    return new Gradient(colors, stops, 3, 64);
}

TrailManager::~TrailManager() {
    for (SingleTrailNode* node : nodes) delete node;
    delete gradient;
}

void TrailManager::setGradient(Gradient* g) {
    if (g != gradient) delete gradient;
    gradient = g;
    gradientChanged = true;
}

void TrailManager::setData(std::vector<SingleTrailNode*>& data) {
    for (SingleTrailNode* node : nodes) delete node;
    nodes.clear();
    nodes.swap(data);
    size_t total = 0;
    for (const SingleTrailNode* node : nodes)
        if (node && node->getTimes().size() >= 2) total += node->getTimes().size();
    packedTimes.clear();
    packedPoints.clear();
    packedTimes.reserve(total);
    packedPoints.reserve(total);
    trackStart.assign(1, 0);
    trackExtents.clear();
    for (const SingleTrailNode* node : nodes) {
        if (!node || node->getTimes().size() < 2) continue;
        packedTimes.insert(packedTimes.end(), node->getTimes().begin(), node->getTimes().end());
        TrackExtent box{at(node->getTimeMapCoordinates().front()), at(node->getTimeMapCoordinates().front())};
        for (const TimeMapCoordinate& c : node->getTimeMapCoordinates()) {
            const vec2 q = at(c);
            packedPoints.push_back(q);
            box.min = {std::min(box.min.x, q.x), std::min(box.min.y, q.y)};
            box.max = {std::max(box.max.x, q.x), std::max(box.max.y, q.y)};
        }
        trackStart.push_back(packedTimes.size());
        trackExtents.push_back(box);
    }
}

int64_t TrailManager::getPeriod() const {
    return int64_t(animateEndTime) - int64_t(animateStartTime) + int64_t(highLightDuration);
}

int64_t TrailManager::reduceClock(int64_t clock) const {
    const int64_t period = getPeriod();
    if (period <= 0) return clock;
    const int64_t r = clock % period;
    return r < 0 ? r + period : r;
}

int64_t TrailManager::pulseCount() const {
    const int64_t period = getPeriod();
    if (pulseInterval <= 0 || period <= 0) return 0;
    return period / pulseInterval;
}

std::vector<int64_t> TrailManager::pulseClocks(int64_t clock) const {
    const int64_t count = std::min(pulseCount(), kMaxPulses);
    std::vector<int64_t> clocks;
    clocks.reserve(size_t(count));
    const int64_t base = reduceClock(clock);
    // The reduced clock and every offset stay below 2^34, so the sums cannot overflow.
    for (int64_t i = 0; i < count; ++i) clocks.push_back(reduceClock(base + int64_t(pulseInterval) * i));
    return clocks;
}

template <class Point, class Sink>
void TrailManager::cutOne(const int32_t* times, size_t n, const Point& point, int64_t t, Sink& sink) const {
    const int64_t s = animateStartTime, e = animateEndTime, h = highLightDuration;
    const int64_t head = s + t, tail = head - h;
    const bool waiting = t > e - s;

    sink.begin();
    // Not started, or over with its tail: the stretch is the one sample it rests on.
    if (head < times[0]) {
        sink.add(point(0));
        sink.end();
        return;
    }
    if (!waiting && tail > times[n - 1]) {
        sink.add(point(n - 1));
        sink.end();
        return;
    }

    const size_t ih = firstAtOrAfter(times, 0, n, head);
    size_t ia, ib;
    if (ih == n) {
        ia = ib = n - 1;
    } else if (ih == 0) {
        ia = 0;
        ib = 1;
    } else {
        ia = ih - 1;
        ib = ih;
    }
    if (waiting) {
        // The last sample before the window's end, where the head waits once it is past it.
        const size_t ie = firstAtOrAfter(times, 0, n, e);
        ia = ib = ie == n ? n - 1 : (ie == 0 ? 0 : ie - 1);
    }

    const int64_t aTime = times[ia], bTime = times[ib];
    const int64_t dA = head - aTime, dB = bTime - head;
    if (dA < 0) {
        // The track has not started yet: the head waits on its first sample, so nothing shows.
        sink.add(point(ia));
    } else if (dB < 0 || (head == aTime && head == bTime)) {
        sink.add(point(ib));
    } else {
        // In double, as a step from a towards b: float weights do not sum to 1, and their error
        // times a coordinate near 2^27 moves the head by several world units off its segment.
        const double f = double(dA) / double(dA + dB);
        const vec2 a = point(ia), b = point(ib);
        sink.add(vec2{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
    }

    // The tail lies before the head, so its search can stop at the head's bracket.
    const size_t it = waiting ? firstAtOrAfter(times, 0, n, tail) : firstAtOrAfter(times, 0, ih, tail);
    const size_t id = it == n ? n - 1 : it;
    // The tail steps from sample to sample; while the stretch grows out of its start it is D.
    const size_t ic = t < h ? id : (it == n ? n - 1 : (it == 0 ? 0 : it - 1));

    for (size_t i = ia + 1; i-- > id;) sink.add(point(i));
    sink.add(point(ic));
    sink.end();
}

void TrailManager::cutStretches(const std::vector<SingleTrailNode*>& data, int64_t clock,
                                TrailStretches& out) const {
    const int64_t t = reduceClock(clock);
    StretchSink sink{out};
    for (const SingleTrailNode* node : data) {
        if (!node) continue;
        const size_t n = node->getTimeMapCoordinates().size();
        if (n < 2) continue;
        // 32-bit starts: a frame past 4 billion points stops adding stretches.
        if (out.points.size() + n + 2 > size_t(std::numeric_limits<uint32_t>::max())) break;
        const std::vector<TimeMapCoordinate>& p = node->getTimeMapCoordinates();
        cutOne(
            node->getTimes().data(), n, [&p](size_t i) { return at(p[i]); }, t, sink);
    }
}

namespace {

// end + (end - before), narrowed; where the step is below half a float step at end (before in
// a finer binade) it would round back onto end, so it moves one float step instead.
float mirrorPast(float end, float before) {
    const float v = float(2.0 * double(end) - double(before));
    if (v == end && end != before) return std::nextafter(end, end > before ? INFINITY : -INFINITY);
    return v;
}

// Narrows one stretch relative to the origin (in double first) straight into the frame's
// records; points that narrow onto the one before (an interpolated head next to its sample)
// are dropped, so no segment has zero length.
struct RibbonSink {
    vec2 origin;
    TrailGeometry& out;
    size_t start = 0;
    void begin() { start = out.points.size(); }
    void add(vec2 q) {
        const float x = float(q.x - origin.x), y = float(q.y - origin.y);
        std::vector<TrailRibbonPoint>& p = out.points;
        if (p.size() > start && p.back().x == x && p.back().y == y) return;
        p.push_back({x, y, 0.0f});
        p.push_back({x, y, 0.0f});
    }
    // The ratios are known once the count is; the end looks on past itself along the last
    // segment, so its side vertices are as well defined as the others.
    void end() {
        std::vector<TrailRibbonPoint>& p = out.points;
        const size_t m = (p.size() - start) / 2;
        if (m < 2 || p.size() + 2 > kMaxRecords) {
            p.resize(start);
            return;
        }
        TrailRibbonPoint* r = p.data() + start;
        const float last = float(m - 1);
        for (size_t i = 0; i + 1 < m; ++i) r[2 * i].colorRatio = r[2 * i + 1].colorRatio = float(i) / last;
        r[2 * m - 2].colorRatio = r[2 * m - 1].colorRatio = 1.0f;
        const TrailRibbonPoint e = r[2 * m - 2], before = r[2 * m - 4];
        const TrailRibbonPoint beyond{mirrorPast(e.x, before.x), mirrorPast(e.y, before.y), 1.0f};
        p.push_back(beyond);
        p.push_back(beyond);
        const size_t at = out.indices.size();
        const uint32_t triangles = uint32_t(2 * m - 2);
        out.indices.resize(at + 3 * size_t(triangles));
        uint32_t* idx = out.indices.data() + at;
        for (uint32_t k = uint32_t(start), endK = k + triangles; k < endK; ++k, idx += 3) {
            idx[0] = k;
            idx[1] = k + 1;
            idx[2] = k + 2;
        }
    }
};

}  // namespace

std::pair<std::vector<vec6f>, std::vector<uint32_t>> TrailGeometry::expand() const {
    std::pair<std::vector<vec6f>, std::vector<uint32_t>> lists;
    // Records r are renumbered to their vertex in lists.first; look-ahead records get none.
    std::vector<uint32_t> vertexOf(points.size(), 0);
    for (size_t t = 0; t < indices.size(); t += 3) {
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t r = indices[t + c];
            if (vertexOf[r] == 0) {
                const TrailRibbonPoint& p = points[r];
                const TrailRibbonPoint& q = points[r + 2];
                lists.first.push_back(vec6f{p.x, p.y, q.x, q.y, p.colorRatio, (r & 1) ? 2.0f : 0.0f});
                vertexOf[r] = uint32_t(lists.first.size());
            }
            lists.second.push_back(vertexOf[r] - 1);
        }
    }
    return lists;
}

void TrailManager::appendFrame(int64_t clock, vec2 origin, TrailGeometry& out,
                               const std::vector<uint8_t>* shown) const {
    const int64_t t = reduceClock(clock);
    RibbonSink sink{origin, out};
    const int32_t* times = packedTimes.data();
    const vec2* points = packedPoints.data();
    for (size_t k = 0; k + 1 < trackStart.size(); ++k) {
        if (shown && (k >= shown->size() || !(*shown)[k])) continue;
        const size_t first = trackStart[k];
        const vec2* p = points + first;
        cutOne(
            times + first, trackStart[k + 1] - first, [p](size_t i) { return p[i]; }, t, sink);
    }
}

std::vector<TrailStretch> TrailManager::generateCalculatedTrailNodes(
    const std::vector<SingleTrailNode*>& data, int64_t clock) const {
    TrailStretches flat;
    cutStretches(data, clock, flat);
    std::vector<TrailStretch> result(flat.count());
    for (size_t k = 0; k < flat.count(); ++k)
        result[k].assign(flat.points.begin() + flat.starts[k], flat.points.begin() + flat.starts[k + 1]);
    return result;
}

std::vector<std::vector<TrailStretch>> TrailManager::generateCalculatedTrailPulseNodes(
    const std::vector<SingleTrailNode*>& data, const std::vector<int64_t>& clocks) const {
    std::vector<std::vector<TrailStretch>> result;
    result.reserve(clocks.size());
    for (int64_t clock : clocks) result.push_back(generateCalculatedTrailNodes(data, clock));
    return result;
}

void TrailManager::appendDrawVertex(const TrailStretches& stretches, vec2 origin, TrailGeometry& out) {
    RibbonSink sink{origin, out};
    for (size_t k = 0; k < stretches.count(); ++k) {
        sink.begin();
        for (uint32_t i = stretches.starts[k]; i < stretches.starts[k + 1]; ++i)
            sink.add(stretches.points[i]);
        sink.end();
    }
}

std::pair<std::vector<vec6f>, std::vector<uint32_t>> TrailManager::generateDrawVertex(
    const std::vector<TrailStretch>& stretches, vec2 origin) const {
    TrailGeometry out;
    RibbonSink sink{origin, out};
    for (const TrailStretch& s : stretches) {
        sink.begin();
        for (const vec2& q : s) sink.add(q);
        sink.end();
    }
    return out.expand();
}

std::pair<std::vector<vec6f>, std::vector<uint32_t>> TrailManager::generateDrawPulseVertex(
    const std::vector<std::vector<TrailStretch>>& pulses, vec2 origin) const {
    TrailGeometry out;
    RibbonSink sink{origin, out};
    for (const std::vector<TrailStretch>& pulse : pulses)
        for (const TrailStretch& s : pulse) {
            sink.begin();
            for (const vec2& q : s) sink.add(q);
            sink.end();
        }
    return out.expand();
}

}  // namespace veldkit
