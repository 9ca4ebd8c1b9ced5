#include "trail/TrailManager.h"

#include <algorithm>
#include <limits>

namespace veldkit {

namespace {

// First index whose time is at least t (n when none).
size_t firstAtOrAfter(const std::vector<TimeMapCoordinate>& p, int64_t t) {
    return size_t(
        std::lower_bound(p.begin(), p.end(), t,
                         [](const TimeMapCoordinate& c, int64_t v) { return int64_t(c.time) < v; }) -
        p.begin());
}

vec2 at(const TimeMapCoordinate& c) { return vec2{c.x, c.y}; }

// Repeated positions would give the ribbon zero-length directions.
void push(std::vector<vec2>& out, size_t stretchStart, vec2 v) {
    if (out.size() > stretchStart && out.back().x == v.x && out.back().y == v.y) return;
    out.push_back(v);
}

// About three indices per vertex: beyond this the index count no longer fits a GLsizei.
constexpr size_t kMaxVertices = size_t(1) << 29;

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

void TrailManager::cutOne(const std::vector<TimeMapCoordinate>& p, int64_t t, TrailStretches& out) const {
    const size_t n = p.size();
    const int64_t s = animateStartTime, e = animateEndTime, h = highLightDuration;
    const int64_t head = s + t, tail = head - h;

    // The last sample before the window's end, where the head waits once it is past it.
    const size_t ie = firstAtOrAfter(p, e);
    const size_t iEnd = ie == n ? n - 1 : (ie == 0 ? 0 : ie - 1);

    const size_t ih = firstAtOrAfter(p, head);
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
    if (t > e - s) ia = ib = iEnd;

    const TimeMapCoordinate& a = p[ia];
    const TimeMapCoordinate& b = p[ib];
    const int64_t dA = head - a.time, dB = int64_t(b.time) - head;
    vec2 headPoint;
    if (dA < 0) {
        // The track has not started yet: the head waits on its first sample, so nothing shows.
        headPoint = at(a);
    } else if (dB < 0 || (head == a.time && head == b.time)) {
        headPoint = at(b);
    } else {
        const float wA = float(dB) / float(dA + dB);
        const float wB = float(dA) / float(dA + dB);
        headPoint = vec2{a.x * double(wA) + b.x * double(wB), a.y * double(wA) + b.y * double(wB)};
    }

    const size_t it = firstAtOrAfter(p, tail);
    const size_t id = it == n ? n - 1 : it;
    // The tail steps from sample to sample; while the stretch grows out of its start it is D.
    const size_t ic = t < h ? id : (it == n ? n - 1 : (it == 0 ? 0 : it - 1));

    const size_t start = out.points.size();
    push(out.points, start, headPoint);
    for (size_t i = ia + 1; i-- > id;) push(out.points, start, at(p[i]));
    push(out.points, start, at(p[ic]));
    out.starts.push_back(uint32_t(out.points.size()));
}

void TrailManager::cutStretches(const std::vector<SingleTrailNode*>& data, int64_t clock,
                                TrailStretches& out) const {
    const int64_t t = reduceClock(clock);
    for (const SingleTrailNode* node : data) {
        if (!node) continue;
        const std::vector<TimeMapCoordinate>& p = node->getTimeMapCoordinates();
        if (p.size() < 2) continue;
        // 32-bit starts: a frame past 4 billion points stops adding stretches.
        if (out.points.size() + p.size() + 2 > size_t(std::numeric_limits<uint32_t>::max())) break;
        cutOne(p, t, out);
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

void TrailManager::appendRibbon(const vec2* q, size_t n, vec2 origin, TrailGeometry& out) {
    // Relative to the origin in double, then narrowed; points that narrow onto the one before
    // (an interpolated head next to its sample) are dropped, so no segment has zero length.
    std::vector<vec2f>& f = out.scratch;
    f.clear();
    for (size_t i = 0; i < n; ++i) {
        const vec2f v{float(q[i].x - origin.x), float(q[i].y - origin.y)};
        if (!f.empty() && f.back().x == v.x && f.back().y == v.y) continue;
        f.push_back(v);
    }
    const size_t m = f.size();
    if (m < 2 || out.vertices.size() + 2 * m > kMaxVertices) return;
    const uint32_t base = uint32_t(out.vertices.size());
    const float last = float(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) {
        const vec6f v{f[i].x, f[i].y, f[i + 1].x, f[i + 1].y, float(i) / last, 0.0f};
        out.vertices.push_back(v);
        out.vertices.push_back(vec6f{v.x, v.y, v.nextX, v.nextY, v.colorRatio, 2.0f});
    }
    // The end keeps the direction of the segment before it, mirrored past the last point, so
    // its side vertices are as well defined as the others.
    const vec2f end = f[m - 1], before = f[m - 2];
    const float beyondX = float(2.0 * double(end.x) - double(before.x));
    const float beyondY = float(2.0 * double(end.y) - double(before.y));
    out.vertices.push_back(vec6f{end.x, end.y, beyondX, beyondY, 1.0f, 0.0f});
    out.vertices.push_back(vec6f{end.x, end.y, beyondX, beyondY, 1.0f, 2.0f});
    const uint32_t triangles = uint32_t(2 * m - 2);
    for (uint32_t k = 0; k < triangles; ++k) {
        out.indices.push_back(base + k);
        out.indices.push_back(base + k + 1);
        out.indices.push_back(base + k + 2);
    }
}

void TrailManager::appendDrawVertex(const TrailStretches& stretches, vec2 origin, TrailGeometry& out) {
    for (size_t k = 0; k < stretches.count(); ++k) {
        const size_t first = stretches.starts[k], last = stretches.starts[k + 1];
        appendRibbon(stretches.points.data() + first, last - first, origin, out);
    }
}

std::pair<std::vector<vec6f>, std::vector<uint32_t>> TrailManager::generateDrawVertex(
    const std::vector<TrailStretch>& stretches, vec2 origin) const {
    TrailGeometry out;
    for (const TrailStretch& s : stretches) appendRibbon(s.data(), s.size(), origin, out);
    return {std::move(out.vertices), std::move(out.indices)};
}

std::pair<std::vector<vec6f>, std::vector<uint32_t>> TrailManager::generateDrawPulseVertex(
    const std::vector<std::vector<TrailStretch>>& pulses, vec2 origin) const {
    TrailGeometry out;
    for (const std::vector<TrailStretch>& pulse : pulses)
        for (const TrailStretch& s : pulse) appendRibbon(s.data(), s.size(), origin, out);
    return {std::move(out.vertices), std::move(out.indices)};
}

}  // namespace veldkit
