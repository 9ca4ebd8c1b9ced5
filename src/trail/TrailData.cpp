/*
 * Builds a time-ordered copy of a track, with both constructors ending in sortByTime, and frees
 * the cells and gradient a trail record owns.
 */
#include "trail/TrailData.h"

#include <algorithm>

namespace veldkit {

SingleTrailNode::SingleTrailNode(const ITrailTable& cell) {
    const TimeMapCoordinate* first = cell.getTimeMapCoordinates();
    const int32_t length = cell.getLength();
    if (first && length > 0) points.assign(first, first + length);
    sortByTime();
}

SingleTrailNode::SingleTrailNode(std::vector<TimeMapCoordinate> p) : points(std::move(p)) { sortByTime(); }

void SingleTrailNode::sortByTime() {
    const auto earlier = [](const TimeMapCoordinate& a, const TimeMapCoordinate& b) {
        return a.time < b.time;
    };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    // Filled after the sort, so times[i] belongs to points[i]; a bisection result in one indexes
    // the other.
    times.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) times[i] = points[i].time;
}

TrailData::~TrailData() {
    delete gradient;
    for (TrailCell* cell : cells) delete cell;
}

}  // namespace veldkit
