// Picking of trails from their geometry: every track's stretch at the last frame's clock (each
// pulse's in pulse mode), as a ribbon the way the trail shader draws it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "layer/LayerPick.h"
#include "trail/TrailLayer.h"

namespace veldkit {

namespace {

// The time of every stretch point: the head's from the clock, the others (samples of the
// track) from the sample they are, searched back from the end of the track.
void stretchTimes(const SingleTrailNode& node, const TrailManager& m, int64_t clock, const vec2* points,
                  size_t count, std::vector<double>& times) {
    const std::vector<TimeMapCoordinate>& samples = node.getTimeMapCoordinates();
    const std::vector<int32_t>& t = node.getTimes();
    times.assign(count, 0.0);
    size_t from = samples.size();
    // Points are compared exactly, which works because they are samples and not recomputed
    // positions. The search only moves back, so a track that crosses itself gets the right visit:
    // if one spot is samples 2 and 7 and sample 5 was found last, the spot resolves to 2. On
    // failure neither time nor from changes.
    auto sampleAt = [&](const vec2& p, double& time) {
        for (size_t i = from; i-- > 0;) {
            const vec2 s{samples[i].x, samples[i].y};
            if (s.x == p.x && s.y == p.y) {
                // Sample i itself stays searchable, so a repeated point finds the same sample
                // again.
                from = i + 1;
                time = t[i];
                return true;
            }
        }
        return false;
    };
    const int64_t reduced = m.reduceClock(clock);
    const double head = double(m.getAnimateStartTime()) + double(reduced);
    // Past the animation's span the clock no longer gives the head's time, so the head is looked
    // up as a sample first. With start 100 and end 200, reduced 150 is waiting; reduced 40 gives
    // head 140, cut to 130 on a track that ends at 130.
    const bool waiting = reduced > int64_t(m.getAnimateEndTime()) - int64_t(m.getAnimateStartTime());
    if (!waiting || !sampleAt(points[0], times[0]))
        times[0] = std::min(std::max(head, double(t.front())), double(t.back()));
    // The head's lookup may have moved the limit, so the other points start from the track's end
    // again.
    from = samples.size();
    // A point that matches no sample takes the time of its neighbour towards the head.
    for (size_t j = 1; j < count; ++j)
        if (!sampleAt(points[j], times[j])) times[j] = times[j - 1];
}

}  // namespace

bool TrailLayer::pick(const PickQuery& query, PickCollector& out) {
    if (!manager || geometry.indices.empty()) return false;
    const MapStatus& status = query.status;
    // Half the ribbon as a share of the screen's width: a 10 wide line on a 1000 wide screen gives
    // 0.005.
    const double halfWidth = double(manager->getLineWidth() / float(manager->getScreenWidth())) * 0.5;
    std::vector<int64_t> clocks;
    if (manager->getType() == TRAIL_PULSE)
        clocks = manager->pulseClocks(clock);
    else
        clocks.push_back(clock);
    const std::vector<SingleTrailNode*>& tracks = manager->getData();
    std::vector<SingleTrailNode*> one(1);
    TrailStretches stretch;
    std::vector<vec3> here, next;
    std::vector<double> times;
    bool any = false;
    int64_t order = 0;
    for (int64_t c : clocks) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (!tracks[i]) continue;
            // Cutting one track at a time ties each stretch, and so each hit, to its track index.
            one[0] = tracks[i];
            stretch.clear();
            manager->cutStretches(one, c, stretch);
            if (stretch.count() == 0) continue;
            // Counted before the short and missed stretches are dropped, so the number depends
            // only on pulse and track order.
            ++order;
            const vec2* p = stretch.points.data();
            const size_t n = stretch.points.size();
            // The extrapolation below reads the last two points.
            if (n < 2) continue;
            here.resize(n);
            next.resize(n);
            for (size_t k = 0; k < n; ++k) here[k] = {p[k].x - status.center.x, -(p[k].y - status.center.y), 0};
            for (size_t k = 0; k + 1 < n; ++k) next[k] = here[k + 1];
            // The end looks on along the last segment.
            next[n - 1] = {2 * here[n - 1].x - here[n - 2].x, 2 * here[n - 1].y - here[n - 2].y, 0};
            const RibbonHit r = pickRibbon(query, here.data(), next.data(), n, halfWidth);
            if (!r.hit) continue;
            // Times are searched only after a hit, as the search walks the samples.
            stretchTimes(*tracks[i], *manager, c, p, n, times);
            PickHit hit;
            hit.layer = this;
            hit.kind = PickKind::Trail;
            hit.distance = r.distance;
            hit.index = int64_t(i);
            // Times 140 and 130 with t 0.25 give 137.5.
            hit.along = times[r.segment] + (times[r.segment + 1] - times[r.segment]) * r.t;
            hit.world = {p[r.segment].x + (p[r.segment + 1].x - p[r.segment].x) * r.t,
                         p[r.segment].y + (p[r.segment + 1].y - p[r.segment].y) * r.t};
            hit.order = order;
            out.add(hit);
            any = true;
        }
    }
    return any;
}

}  // namespace veldkit
