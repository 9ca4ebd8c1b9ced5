#include "aggregation/AggregationBin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/LogUtil.h"
#include "kit/ParallelChunks.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "AggregationBin";
constexpr double kSqrt3Half = 0.8660254037844387;

double clampIndex(double v) {
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

AggregationBin* AggregationBin::createBin(AggregationType type) {
    switch (type) {
        case AGGREGATION_HEXAGON:
            return new HexagonBin();
        case AGGREGATION_SQUARE:
            return new SquareBin();
        default:
            return nullptr;
    }
}

AggregationBin::AggregationBin() { unitNormals[6] = {0, 0, 1}; }

AggregationBin::~AggregationBin() { resetData(); }

int32_t AggregationBin::roundIndex(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::round(clampIndex(v)));
}

int32_t AggregationBin::floorIndex(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::floor(clampIndex(v)));
}

void AggregationBin::setSpacing(double dx, double dy) {
    cellSpacingX = dx;
    cellSpacingY = dy;
    auto inRange = [](double d) { return d >= kMinSpacing && d <= kMaxSpacing; };  // false for NaN
    gridUsable = inRange(dx) && inRange(dy) && std::isfinite(radius) && radius > 0 && radius <= kMaxSpacing;
    if (!gridUsable)
        orbmap::LogUtil::i(kTag,
                           "cell radius %f with gap %f gives a spacing of %f x %f world units: no cells are "
                           "built (radius must be above 0, spacing within %f .. %f)",
                           radius, gap, dx, dy, kMinSpacing, kMaxSpacing);
    ++version;
}

bool AggregationBin::placeable(vec2 p) const {
    return gridUsable && std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit;
}

void AggregationBin::setRadius(double r, double g) {
    radius = r;
    gap = g;
    recalculateConfig();
}

void AggregationBin::resetData() {
    freePoints();
    for (auto& entry : units) delete entry.second;
    units.clear();
    unitTree.removeAll();
    maxUnitIntensity = 0;
    ++version;
}

namespace {

// Cell ids to dense slots while a build runs: open addressing with linear probing. A sorted
// map costs a cache miss per level for every point; this costs about one per point.
class SlotTable {
  public:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

    explicit SlotTable(size_t expected) { grow(expected); }

    // The slot of a packed id, or next (which the caller then uses) when it is new.
    uint32_t findOrAdd(uint64_t key, uint32_t next) {
        size_t i = hash(key);
        for (;;) {
            Entry& e = entries[i];
            if (e.slot == kNone) break;
            if (e.key == key) return e.slot;
            i = (i + 1) & mask;
        }
        if ((used + 1) * 2 > entries.size()) {
            grow(entries.size());
            return findOrAdd(key, next);
        }
        entries[i] = {key, next};
        ++used;
        return next;
    }

    struct Entry {
        uint64_t key = 0;
        uint32_t slot = kNone;
    };
    void prefetch(uint64_t key) const { __builtin_prefetch(&entries[hash(key)]); }

    static uint64_t pack(const UnitID& id) {
        return (uint64_t(uint32_t(id.column)) << 32) | uint64_t(uint32_t(id.row));
    }
    static UnitID unpack(uint64_t key) { return {int32_t(uint32_t(key >> 32)), int32_t(uint32_t(key))}; }

  private:
    size_t hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift); }
    // At least twice the entries asked for, and the old ones moved over.
    void grow(size_t atLeast) {
        size_t size = 64;
        int bits = 6;
        while (size < atLeast * 2) {
            size <<= 1;
            ++bits;
        }
        std::vector<Entry> old;
        old.swap(entries);
        entries.assign(size, Entry());
        mask = size - 1;
        shift = 64 - bits;
        for (const Entry& e : old) {
            if (e.slot == kNone) continue;
            size_t i = hash(e.key);
            while (entries[i].slot != kNone) i = (i + 1) & mask;
            entries[i] = e;
        }
    }

    std::vector<Entry> entries;
    size_t mask = 0;
    int shift = 0;
    size_t used = 0;
};

}  // namespace

void AggregationBin::freePoints() {
    size_t total = 0;
    for (const auto& entry : units) total += entry.second->pointCount();
    if (total == 0) return;
    std::vector<IAggregatable*> all;
    all.reserve(total);
    for (const auto& entry : units) entry.second->releasePoints(all);
    // In address order: points were made one after another, and a cell's lie all over the heap;
    // freeing them in cell order misses the cache on every one. Bucketed by address, which is
    // close enough to sorted and one pass.
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (IAggregatable* p : all) {
        lo = std::min(lo, uintptr_t(p));
        hi = std::max(hi, uintptr_t(p));
    }
    const size_t buckets = std::min<size_t>(all.size(), size_t(1) << 14);  // counters stay in cache
    const double scale = hi > lo ? double(buckets - 1) / double(hi - lo) : 0.0;
    auto bucket = [&](IAggregatable* p) { return size_t(double(uintptr_t(p) - lo) * scale); };
    std::vector<uint32_t> start(buckets + 1, 0);
    for (IAggregatable* p : all) ++start[bucket(p) + 1];
    for (size_t k = 0; k < buckets; ++k) start[k + 1] += start[k];
    std::vector<IAggregatable*> sorted(all.size());
    for (IAggregatable* p : all) sorted[start[bucket(p)]++] = p;
    all = std::vector<IAggregatable*>();
    for (IAggregatable* p : sorted) delete p;
}

void AggregationBin::build(const std::vector<IAggregatable*>& points) {
    resetData();
    size_t unplaced = 0, unweighted = 0;
    const size_t n = points.size();

    // Cells and points lie far apart in memory and a million points would miss the cache on
    // every cell lookup, so the work goes in passes that each stream through one array: read
    // every point's cell, number the cells in id order, lay the points out cell by cell with
    // their sums, then hand each cell its run. Fresh memory costs too, so the scratch is two
    // arrays of 8 bytes a point.
    constexpr uint64_t kSkipped = UINT64_MAX, kUnplaced = UINT64_MAX - 1;
    std::vector<uint64_t> cellOf(n, kSkipped);  // the packed id, later the cell's rank
    int64_t minColumn = INT32_MAX, maxColumn = INT32_MIN, minRow = INT32_MAX, maxRow = INT32_MIN;
    std::mutex merge;
    // Only reads the points (their getters are const) and writes its own range of cellOf.
    veldkit::parallelChunks(n, [&](uint64_t begin, uint64_t end) {
        int64_t c0 = INT32_MAX, c1 = INT32_MIN, r0 = INT32_MAX, r1 = INT32_MIN;
        size_t away = 0;
        for (uint64_t i = begin; i < end; ++i) {
            const IAggregatable* p = points[i];
            if (!p) continue;
            const vec2 c = p->getCoordinate();
            if (!placeable(c)) {
                cellOf[i] = kUnplaced;
                ++away;
                continue;
            }
            const UnitID id = index(c);
            cellOf[i] = SlotTable::pack(id);
            c0 = std::min<int64_t>(c0, id.column);
            c1 = std::max<int64_t>(c1, id.column);
            r0 = std::min<int64_t>(r0, id.row);
            r1 = std::max<int64_t>(r1, id.row);
        }
        std::lock_guard<std::mutex> lock(merge);
        minColumn = std::min(minColumn, c0);
        maxColumn = std::max(maxColumn, c1);
        minRow = std::min(minRow, r0);
        maxRow = std::max(maxRow, r1);
        unplaced += away;
    });
    // Freed here, on the calling thread, as every other point is.
    if (unplaced > 0)
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] == kUnplaced) {
                delete points[i];
                cellOf[i] = kSkipped;
            }

    // ids[rank]: the cells in id order (that of `units`).
    std::vector<UnitID> ids;
    std::vector<uint32_t> counts;
    const uint64_t rows = maxRow >= minRow ? uint64_t(maxRow - minRow + 1) : 0;
    const uint64_t span = maxColumn >= minColumn ? uint64_t(maxColumn - minColumn + 1) * rows : 0;
    if (span > 0 && span <= std::max<uint64_t>(4 * uint64_t(n), 1u << 16) && span <= (1u << 26)) {
        // Dense enough for a table of the whole index range, column by column as ids order.
        std::vector<uint32_t> cellAt(span, 0);
        auto key = [&](uint64_t packed) {
            const UnitID id = SlotTable::unpack(packed);
            return uint64_t(id.column - minColumn) * rows + uint64_t(id.row - minRow);
        };
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] != kSkipped) ++cellAt[key(cellOf[i])];
        for (uint64_t k = 0; k < span; ++k) {
            if (cellAt[k] == 0) continue;
            ids.push_back({int32_t(minColumn + int64_t(k / rows)), int32_t(minRow + int64_t(k % rows))});
            counts.push_back(cellAt[k]);
            cellAt[k] = uint32_t(ids.size() - 1);
        }
        veldkit::parallelChunks(n, [&](uint64_t begin, uint64_t end) {
            for (uint64_t i = begin; i < end; ++i)
                if (cellOf[i] != kSkipped) cellOf[i] = cellAt[key(cellOf[i])];
        });
    } else {
        // Spread over a wide range: a hash of the ids met, then sorted.
        SlotTable table(std::min<size_t>(n, 1u << 16));
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n && cellOf[i + kAhead] != kSkipped) table.prefetch(cellOf[i + kAhead]);
            if (cellOf[i] == kSkipped) continue;
            const uint32_t slot = table.findOrAdd(cellOf[i], uint32_t(ids.size()));
            if (slot == ids.size()) {
                ids.push_back(SlotTable::unpack(cellOf[i]));
                counts.push_back(0);
            }
            ++counts[slot];
            cellOf[i] = slot;
        }
        std::vector<uint32_t> order(ids.size());
        for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&ids](uint32_t x, uint32_t y) { return ids[x] < ids[y]; });
        std::vector<uint32_t> rankOfSlot(ids.size());
        std::vector<UnitID> sortedIds(ids.size());
        std::vector<uint32_t> sortedCounts(ids.size());
        for (uint32_t r = 0; r < order.size(); ++r) {
            rankOfSlot[order[r]] = r;
            sortedIds[r] = ids[order[r]];
            sortedCounts[r] = counts[order[r]];
        }
        ids.swap(sortedIds);
        counts.swap(sortedCounts);
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] != kSkipped) cellOf[i] = rankOfSlot[cellOf[i]];
    }

    // The cells, made one after another, each with room for exactly its points; then the
    // points go straight into that room in their given order, so that each cell keeps it and
    // its sum adds up as addPoint's would.
    units.reserve(ids.size());
    std::vector<IAggregatable**> room(ids.size());
    for (size_t r = 0; r < ids.size(); ++r) {
        AggregationUnit* u = createUnit(ids[r]);
        room[r] = u->makeRoom(counts[r]);
        units.emplace_back(ids[r], u);
    }
    // Each task owns a run of cells holding about as many points as the others' and takes
    // only their points, so that no two threads write one cell and each cell's points still
    // arrive in their given order.
    std::vector<double> sum(ids.size(), 0.0);
    // (Point positions are kept in 32 bits below.)
    // Handing the points out to the tasks is a pass of its own on the calling thread: with two
    // threads it costs about what the second one saves (77 against 65 ms for a million points
    // on two cores), so the tasks start from three.
    unsigned tasks = n <= UINT32_MAX ? veldkit::threadsFor(n) : 1;
    if (tasks < 3) tasks = 1;
    std::vector<size_t> taskStart(tasks + 1, ids.size());
    taskStart[0] = 0;
    {
        const size_t placed = n - unplaced;
        size_t seen = 0;
        unsigned t = 1;
        for (size_t r = 0; r < ids.size() && t < tasks; ++r) {
            seen += counts[r];
            while (t < tasks && seen * tasks >= placed * t) taskStart[t++] = r + 1;
        }
    }
    // The points of each task first, in their order: then no task reads the others' entries.
    std::vector<uint8_t> taskOfCell(ids.size());
    std::vector<size_t> taskPoints(tasks, 0);
    for (unsigned t = 0; t < tasks; ++t)
        for (size_t r = taskStart[t]; r < taskStart[t + 1]; ++r) {
            taskOfCell[r] = uint8_t(t);
            taskPoints[t] += counts[r];
        }
    std::vector<std::vector<uint32_t>> mine(tasks);
    if (tasks > 1) {
        for (unsigned t = 0; t < tasks; ++t) mine[t].reserve(taskPoints[t]);
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] != kSkipped) mine[taskOfCell[cellOf[i]]].push_back(uint32_t(i));
    }
    std::vector<size_t> weightless(tasks, 0);
    auto take = [&](size_t i, size_t& bad) {
        const size_t r = size_t(cellOf[i]);
        const double w = points[i]->getWeight();
        if (!AggregationUnit::usableWeight(w) && w != 0) ++bad;
        sum[r] = AggregationUnit::accumulate(sum[r], w);
        *room[r]++ = points[i];
    };
    if (tasks == 1) {
        for (size_t i = 0; i < n; ++i)
            if (cellOf[i] != kSkipped) take(i, weightless[0]);
    } else {
        veldkit::parallelTasks(tasks, [&](unsigned task) {
            size_t bad = 0;
            for (const uint32_t i : mine[task]) take(i, bad);
            weightless[task] = bad;
        });
    }
    for (size_t bad : weightless) unweighted += bad;
    cellOf = std::vector<uint64_t>();

    std::vector<typename RTree<AggregationUnit*>::Entry> boxes;
    boxes.reserve(ids.size());
    for (size_t r = 0; r < ids.size(); ++r) {
        AggregationUnit* u = units[r].second;
        u->setIntensity(sum[r]);
        if (sum[r] > maxUnitIntensity) maxUnitIntensity = sum[r];
        const MapBounds bb = u->getBounds();
        boxes.push_back({{{bb.minX, bb.minY}, {bb.maxX, bb.maxY}}, u});
    }
    unitTree.load(std::move(boxes));

    if (unplaced > 0)
        orbmap::LogUtil::i(kTag, "build: %zu of %zu points not placed (%s)", unplaced, points.size(),
                           gridUsable ? "too far outside the world" : "no usable cell size");
    if (unweighted > 0)
        orbmap::LogUtil::i(kTag, "build: %zu points with a weight that is negative or not finite count as 0",
                           unweighted);
    orbmap::LogUtil::d(kTag, "build: %zu points into %zu cells, largest intensity %f", points.size(),
                       units.size(), maxUnitIntensity);
}

AggregationUnit* AggregationBin::findUnit(const UnitID& id) const {
    auto it = std::lower_bound(
        units.begin(), units.end(), id,
        [](const std::pair<UnitID, AggregationUnit*>& e, const UnitID& k) { return e.first < k; });
    return it == units.end() || !(it->first == id) ? nullptr : it->second;
}

AggregationUnit* AggregationBin::getUnit(vec2 p) {
    if (!placeable(p)) return nullptr;
    return findUnit(index(p));
}

namespace {

// The visible part of the map plane, a convex quadrilateral: under a tilt or a rotation it is
// much smaller than its bounding box, and cells beyond its far edge would stand in the sky.
class ViewQuad {
  public:
    explicit ViewQuad(const MapStatus* s) {
        if (!s) return;
        const vec2 c[4] = {s->topLeft, s->topRight, s->bottomRight, s->bottomLeft};
        double area = 0;
        for (int i = 0; i < 4; ++i) {
            if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y)) return;
            corner[i] = c[i];
            const vec2 a = c[i], b = c[(i + 1) % 4];
            area += a.x * b.y - b.x * a.y;
        }
        if (!(std::fabs(area) > 0)) return;
        sign = area > 0 ? 1 : -1;
        usable = true;
    }
    // False only when the box lies wholly outside one of the edges.
    bool meets(const MapBounds& b) const {
        if (!usable) return true;
        for (int i = 0; i < 4; ++i) {
            const vec2 a = corner[i], e = corner[(i + 1) % 4];
            const double ex = e.x - a.x, ey = e.y - a.y;
            auto inside = [&](double x, double y) { return sign * (ex * (y - a.y) - ey * (x - a.x)) >= 0; };
            if (!inside(b.minX, b.minY) && !inside(b.maxX, b.minY) && !inside(b.minX, b.maxY) &&
                !inside(b.maxX, b.maxY))
                return false;
        }
        return true;
    }

  private:
    vec2 corner[4];
    double sign = 1;
    bool usable = false;
};

}  // namespace

AggregationVertex AggregationBin::getVertex(MapBounds bounds, const MapStatus* status) {
    std::vector<AggregationUnit*> cells;
    const ViewQuad quad(status);
    const double mn[2] = {bounds.minX, bounds.minY}, mx[2] = {bounds.maxX, bounds.maxY};
    unitTree.search(mn, mx, [&cells, &quad](AggregationUnit* u) {
        if (quad.meets(u->getBounds())) cells.push_back(u);
        return true;
    });
    return generateVertex(cells, status);
}

double AggregationBin::heightRatio(double I) const {
    if (!rangeFlag) return I / getBaseIntensity();
    if (!showRangeUsable) {
        // A step at the upper end (the lower one when the upper is no number).
        const double t = std::isnan(showMaxIntensity) ? showMinIntensity : showMaxIntensity;
        return I >= t ? 1.0 : 0.0;
    }
    const double lo = showMinIntensity, hi = showMaxIntensity;
    const double c = std::min(std::max(I, lo), hi);
    // Halved first so that ends near the largest doubles do not overflow.
    return (c * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5);
}

AggregationVertex AggregationBin::generateVertex(const std::vector<AggregationUnit*>& cells,
                                                 const MapStatus* s) {
    AggregationVertex out;
    if (cells.empty() || !cells.front()) return out;
    const std::vector<vec2> offsets = cells.front()->getUnitOffset();
    const int n = int(offsets.size());
    if (n < 3) return out;

    // Side k runs from corner k to corner k + 1; its outward normal points at their midpoint.
    // y is negated as the shader negates positions.
    for (int k = 0; k < 6; ++k) unitNormals[k] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const vec2 a = offsets[k], b = offsets[(k + 1) % n];
        const double mx = (a.x + b.x) * 0.5, my = (a.y + b.y) * 0.5;
        const double len = std::sqrt(mx * mx + my * my);
        if (len > 0) unitNormals[k] = {float(mx / len), float(-my / len), 0.0f};
    }
    unitNormals[6] = {0, 0, 1};

    float progress = 0;
    if (animate) {
        // The counter stops at the duration instead of running on.
        if (animateDuration <= 0 || animateElapsed >= animateDuration - kAnimateStep)
            animateElapsed = std::max(animateDuration, 0);
        else
            animateElapsed += kAnimateStep;
        progress = (animateDuration <= 0 || animateElapsed >= animateDuration)
                       ? 1.0f
                       : float(animateElapsed) / float(animateDuration);
    } else {
        animateElapsed = 0;
    }
    const double factor = animate ? double(progress) : 1.0;

    const std::vector<double>& P = rangeColor.points;
    const vec2 centre = s ? s->center : vec2{};
    std::vector<vec4f>& instances = out.first.first;
    instances.reserve(cells.size());
    for (const AggregationUnit* cell : cells) {
        if (!cell) continue;
        const double ratio = heightRatio(cell->getIntensity());
        double c = std::min(std::max(ratio, 0.0), 1.0);
        for (size_t k = 0; k < P.size(); ++k) {
            const double next = k + 1 < P.size() ? P[k + 1] : 1.0;
            if (P[k] <= c && c < next) {
                c = (P[k] + next) * 0.5;
                break;
            }
        }
        const vec2 m = cell->getCenter();
        instances.push_back({float(m.x - centre.x), float(m.y - centre.y), float(factor * ratio), float(c)});
    }
    animating = animate && progress >= 0 && progress < 1;

    std::vector<vec4f>& tmpl = out.first.second;
    std::vector<uint32_t>& idx = out.second;
    auto corner = [&](int k, float top, float normal) {
        const vec2 o = offsets[size_t(k % n)];
        tmpl.push_back({float(o.x), float(o.y), top, normal});
    };
    if (!draw3D) {
        for (int k = 0; k < n; ++k) corner(k, 0, 6);
        for (int k = 0; k + 2 < n; ++k) idx.insert(idx.end(), {0u, uint32_t(k + 1), uint32_t(k + 2)});
    } else {
        for (int k = 0; k < n; ++k) {
            corner(k, 0, 6);
            corner(k, 1, 6);
        }
        for (int k = 0; k < n; ++k) {
            corner(k, 0, float(k));
            corner(k, 1, float(k));
            corner(k + 1, 0, float(k));
            corner(k + 1, 1, float(k));
        }
        for (int i = 1; i <= n - 2; ++i) idx.insert(idx.end(), {0u, uint32_t(2 * i), uint32_t(2 * i + 2)});
        for (int i = 1; i <= n - 2; ++i)
            idx.insert(idx.end(), {1u, uint32_t(2 * i + 1), uint32_t(2 * i + 3)});
        for (int k = 0; k < n; ++k) {
            const uint32_t b = uint32_t(2 * n + 4 * k);
            idx.insert(idx.end(), {b, b + 1, b + 2, b + 1, b + 2, b + 3});
        }
    }
    return out;
}

void AggregationBin::setColorRange(const std::vector<double>& points, const std::vector<int>& colors) {
    rangeColor.generateColorTable(points, colors, 400);
    colorTableDirty = true;
    ++version;
}

void AggregationBin::setOpacity(float o) { opacity = o; }

void AggregationBin::setDraw3D(bool d) {
    draw3D = d;
    ++version;
}

void AggregationBin::setAnimate(bool a) {
    animate = a;
    ++version;
}

void AggregationBin::setAnimateTime(int32_t duration) {
    animateDuration = duration;
    animateElapsed = 0;
    ++version;
}

void AggregationBin::setRangeFlag(bool flag) {
    rangeFlag = flag;
    ++version;
}

void AggregationBin::setHeightRange(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max))
        orbmap::LogUtil::i(kTag, "setHeightRange %f .. %f: an end that is no finite number counts as 0", min,
                           max);
    // The shader takes them as floats: beyond a float's range the conversion is undefined.
    constexpr double kFloatMax = double(std::numeric_limits<float>::max());
    auto usable = [](double v) {
        return std::isfinite(v) ? std::fmin(std::fmax(v, -kFloatMax), kFloatMax) : 0.0;
    };
    minHeight = usable(min);
    maxHeight = usable(max);
}

void AggregationBin::setIntensityRange(double min, double max) {
    showMinIntensity = min;
    showMaxIntensity = max;
    showRangeUsable = std::isfinite(min) && std::isfinite(max) && min < max;
    if (!showRangeUsable)
        orbmap::LogUtil::i(
            kTag,
            "setIntensityRange %f .. %f is empty, reversed or not finite: with the range flag, "
            "cells at or above %f draw at the top, the others at the bottom",
            min, max, std::isnan(max) ? min : max);
    ++version;
}

void HexagonBin::recalculateConfig() {
    const double s = (radius + gap) / kSqrt3Half;
    setSpacing((s + s) * kSqrt3Half, s * 1.5);
}

UnitID HexagonBin::index(vec2 p) {
    const double dx = cellSpacingX, dy = cellSpacingY;
    if (!(dx > 0) || !(dy > 0)) return {};
    const double fy = p.y / dy, fx = p.x / dx;
    int32_t row = roundIndex(fy);
    const double shifted = fx - 0.5 * double(row & 1);
    int32_t column = roundIndex(shifted);
    const double yo = fy - double(row);
    if (3 * std::fabs(yo) <= 1) return {column, row};
    // Where two rows meet: the nearer of this cell's centre and the other row's nearest one.
    // At the ends of the index range (clamped coordinates) there is no other row to try.
    const int64_t other = fy < double(row) ? int64_t(row) - 1 : int64_t(row) + 1;
    if (other < std::numeric_limits<int32_t>::min() || other > std::numeric_limits<int32_t>::max())
        return {column, row};
    const int32_t r2 = int32_t(other);
    const double xo = shifted - double(column);
    const double d1 = (xo * dx) * (xo * dx) + (yo * dy) * (yo * dy);
    const double ax = (0.5 - std::fabs(xo)) * dx, ay = (fy - double(r2)) * dy;
    const double d2 = ax * ax + ay * ay;
    if (d1 > d2) {
        row = r2;
        column = roundIndex(fx - 0.5 * double(row & 1));
    }
    return {column, row};
}

AggregationUnit* HexagonBin::createUnit(const UnitID& id) {
    return new HexagonUnit(id, radius, cellSpacingX, cellSpacingY);
}

void SquareBin::recalculateConfig() {
    const double d = (radius + gap) + (radius + gap);
    setSpacing(d, d);
}

UnitID SquareBin::index(vec2 p) {
    const double dx = cellSpacingX, dy = cellSpacingY;
    if (!(dx > 0) || !(dy > 0)) return {};
    // floor, not truncation: the same for the world's non-negative coordinates, and still the
    // containing cell for a point west or north of the origin.
    return {floorIndex(p.x / dx + 0.5), floorIndex(p.y / dy + 0.5)};
}

AggregationUnit* SquareBin::createUnit(const UnitID& id) {
    return new SquareUnit(id, radius, cellSpacingX, cellSpacingY);
}

}  // namespace veldkit
