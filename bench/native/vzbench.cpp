// Node-API module for the side-by-side benchmark: the library's own hot paths called on data
// the script hands over. Loops run here, so the figures hold no per-call crossing of the
// script boundary.
#include <malloc.h>
#include <mcheck.h>
#include <node_api.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "aggregation/AggregationBin.h"
#include "heatmap/HeatmapData.h"
#include "kit/QuadTree.h"
#include "module/script/NapiHelpers.h"
#include "module/script/VisModuleTable.h"
#include "module/VisualContext.h"
#include "overlay/AggregationController.h"
#include "overlay/script/MapBridgeHeat.h"
#include "support/gl_counter.h"

using veldkit::MapRect;
using veldkit::vec2;
using veldkit::vec3f;
// A weighted point as the tree's users (scatter, arcs) index them.
class TreePoint final : public QuadTreeItem {
  public:
    TreePoint(veldkit::vec2 c, double w) : coordinate(c), weight(w) {}
    veldkit::vec2 point() const override { return coordinate; }
    double intensity() const { return weight; }
    veldkit::vec2 coordinate;
    double weight;
};

namespace {

napi_value number(napi_env env, double v) {
    napi_value out = nullptr;
    napi_create_double(env, v, &out);
    return out;
}

std::vector<napi_value> args(napi_env env, napi_callback_info info, size_t n) {
    std::vector<napi_value> argv(n, nullptr);
    size_t argc = n;
    napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
    for (size_t i = argc; i < n; ++i) napi_get_undefined(env, &argv[i]);
    return argv;
}

double toDouble(napi_env env, napi_value v) {
    double d = 0;
    napi_get_value_double(env, v, &d);
    return d;
}

// The whole typed array as doubles (Float64Array or Float32Array).
std::vector<double> typedDoubles(napi_env env, napi_value v) {
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    std::vector<double> out;
    if (napi_get_typedarray_info(env, v, &type, &length, &data, nullptr, nullptr) != napi_ok) return out;
    out.resize(length);
    if (type == napi_float64_array)
        std::copy_n(static_cast<const double*>(data), length, out.begin());
    else if (type == napi_float32_array)
        std::copy_n(static_cast<const float*>(data), length, out.begin());
    else
        out.clear();
    return out;
}

// ---- the heat parser alone: options object into a record, then thrown away ----

napi_value ParseHeat(napi_env env, napi_callback_info info) {
    napi_value options = args(env, info, 1)[0];
    veldkit::HeatmapData data;
    orbmap::MapBridgeHeat::FillHeatMapParam(&data, env, options);
    return number(env, double(data.nodes.size()));
}

// ---- hexagon binning over world points, as the aggregation layer builds its cells ----

// Our radius is the hexagon's inner radius; d3-hexbin's (and the argument's) the outer one.
// The points are made first, as the parser makes them (d3-hexbin's [x, y] pairs are made before
// its timing too); buildMs and freeMs, when given, receive the build's and the teardown's times.
std::unique_ptr<veldkit::AggregationBin> binPoints(const std::vector<double>& xy, double outerRadius,
                                                   double* buildMs = nullptr) {
    std::unique_ptr<veldkit::AggregationBin> bin(
        veldkit::AggregationBin::createBin(veldkit::AGGREGATION_HEXAGON));
    bin->setRadius(outerRadius * std::sqrt(3.0) / 2.0, 0);
    std::vector<veldkit::IAggregatable*> points;
    points.reserve(xy.size() / 2);
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        points.push_back(new veldkit::AggregationNode({xy[i], xy[i + 1]}, 1.0));
    const auto t0 = std::chrono::steady_clock::now();
    bin->build(points);  // the bin owns the points from here
    if (buildMs)
        *buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return bin;
}

// (Float64Array x0, y0, ..., outer radius) -> [cells made, ms building, ms freeing them].
napi_value HexBin(napi_env env, napi_callback_info info) {
    std::vector<napi_value> a = args(env, info, 2);
    const std::vector<double> xy = typedDoubles(env, a[0]);
    double buildMs = 0;
    std::unique_ptr<veldkit::AggregationBin> bin = binPoints(xy, toDouble(env, a[1]), &buildMs);
    const double cells = double(bin->getUnitCount());
    const auto t0 = std::chrono::steady_clock::now();
    bin.reset();
    const double freeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    napi_value out;
    napi_create_array_with_length(env, 3, &out);
    const double values[3] = {cells, buildMs, freeMs};
    for (uint32_t i = 0; i < 3; ++i) napi_set_element(env, out, i, number(env, values[i]));
    return out;
}

// The same binning, then the points whose cell centre is farther than another cell's centre.
napi_value HexBinMisplaced(napi_env env, napi_callback_info info) {
    std::vector<napi_value> a = args(env, info, 2);
    const std::vector<double> xy = typedDoubles(env, a[0]);
    std::unique_ptr<veldkit::AggregationBin> bin = binPoints(xy, toDouble(env, a[1]));
    double misplaced = 0;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        const vec2 p{xy[i], xy[i + 1]};
        const veldkit::UnitID id = bin->index(p);
        auto d = [&](veldkit::UnitID u) {
            std::unique_ptr<veldkit::AggregationUnit> cell(bin->createUnit(u));
            const vec2 c = cell->getCenter();
            return std::hypot(p.x - c.x, p.y - c.y);
        };
        const double own = d(id);
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if ((dr || dc) && d({id.column + dc, id.row + dr}) < own - 1e-6) {
                    ++misplaced;
                    dr = dc = 2;
                }
    }
    return number(env, misplaced);
}

// ---- quad tree over world points, as the heat manager holds them ----

struct TreeBench {
    std::vector<TreePoint> nodes;
    std::vector<QuadTreeItem*> items;
    std::unique_ptr<QuadTree> tree;
    MapRect bounds;
    std::vector<QuadTreeItem*> found;
    std::vector<vec3f> instances;
};
TreeBench gTree;

// (Float64Array x0, y0, x1, y1, ...) -> count; the points the next calls index.
napi_value TreeLoad(napi_env env, napi_callback_info info) {
    const std::vector<double> xy = typedDoubles(env, args(env, info, 1)[0]);
    gTree = TreeBench();
    const size_t n = xy.size() / 2;
    gTree.nodes.reserve(n);
    vec2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    for (size_t i = 0; i < n; ++i) {
        const vec2 p{xy[2 * i], xy[2 * i + 1]};
        gTree.nodes.emplace_back(p, 1.0 + double(i % 10));
        lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
        hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
    }
    for (TreePoint& node : gTree.nodes) gTree.items.push_back(&node);
    gTree.bounds = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    return number(env, double(n));
}

// (bulk: boolean) -> items in the tree. Bulk is the tree's addAll, else one add per point.
napi_value TreeBuild(napi_env env, napi_callback_info info) {
    bool bulk = true;
    napi_get_value_bool(env, args(env, info, 1)[0], &bulk);
    gTree.tree.reset(new QuadTree(gTree.bounds));
    if (bulk) {
        gTree.tree->addAll(gTree.items);
    } else {
        for (QuadTreeItem* item : gTree.items) gTree.tree->add(item);
    }
    return number(env, gTree.tree->count());
}

// (minX, minY, maxX, maxY, repeats, fill, cx, cy) -> found in the last repeat. With fill, each
// result becomes a centre-relative float instance, as the heat manager uploads them.
napi_value TreeQuery(napi_env env, napi_callback_info info) {
    const std::vector<napi_value> a = args(env, info, 8);
    const double x0 = toDouble(env, a[0]), y0 = toDouble(env, a[1]);
    const double x1 = toDouble(env, a[2]), y1 = toDouble(env, a[3]);
    const int repeats = int(toDouble(env, a[4]));
    bool fill = false;
    napi_get_value_bool(env, a[5], &fill);
    const double cx = toDouble(env, a[6]), cy = toDouble(env, a[7]);
    if (!gTree.tree) return number(env, -1);
    const MapRect q{x0, y0, x1 - x0, y1 - y0};
    for (int r = 0; r < repeats; ++r) {
        gTree.found.clear();
        gTree.tree->search(q, gTree.found);
        if (fill) {
            gTree.instances.resize(gTree.found.size());
            for (size_t k = 0; k < gTree.found.size(); ++k) {
                const auto* p = static_cast<const TreePoint*>(gTree.found[k]);
                gTree.instances[k] =
                    vec3f{float(p->coordinate.x - cx), float(p->coordinate.y - cy), float(p->intensity())};
            }
        }
    }
    return number(env, double(gTree.found.size()));
}

// Checksum of the last query's points, so script can compare it with the peer's.
napi_value TreeFoundSum(napi_env env, napi_callback_info) {
    double s = 0;
    for (QuadTreeItem* item : gTree.found) s += item->point().x + item->point().y;
    return number(env, s);
}

napi_value TreeFree(napi_env env, napi_callback_info) {
    gTree = TreeBench();
    napi_value u;
    napi_get_undefined(env, &u);
    return u;
}

// Gives freed heap back to the system, so resident size shows what is still held.
napi_value Trim(napi_env env, napi_callback_info) {
    malloc_trim(0);
    napi_value u;
    napi_get_undefined(env, &u);
    return u;
}

// Bytes in chunks malloc has handed out (its own mmapped ones included): what the process holds
// through malloc, apart from how much of the heap stays resident.
napi_value HeapInUse(napi_env env, napi_callback_info) {
    const struct mallinfo2 m = mallinfo2();
    return number(env, double(m.uordblks + m.hblkhd));
}

// malloc's own account, summed over its arenas: { inUse, freeKept, mapped }. inUse is what
// someone still holds through malloc; freeKept is free space inside the arenas (what
// malloc_trim could not hand back stays here); mapped is the arenas' size plus malloc's own
// mmapped chunks, so resident memory beyond it lies outside malloc.
napi_value MallocStats(napi_env env, napi_callback_info) {
    const struct mallinfo2 m = mallinfo2();
    napi_value o;
    napi_create_object(env, &o);
    napi_set_named_property(env, o, "inUse", number(env, double(m.uordblks + m.hblkhd)));
    napi_set_named_property(env, o, "freeKept", number(env, double(m.fordblks)));
    napi_set_named_property(env, o, "mapped", number(env, double(m.arena + m.hblkhd)));
    return o;
}

// Starts and stops glibc's malloc trace (MALLOC_TRACE names the file; it needs
// libc_malloc_debug.so preloaded), to tell whose allocations outlive an overlay.
napi_value TraceMalloc(napi_env env, napi_callback_info info) {
    const std::vector<napi_value> a = args(env, info, 1);
    bool on = false;
    napi_get_value_bool(env, a[0], &on);
    if (on) mtrace();
    else muntrace();
    napi_value u;
    napi_get_undefined(env, &u);
    return u;
}

// ---- GPU work of this module's own copy of the library ----

// (width, height): starts counting, for a frame of that size.
napi_value GpuReset(napi_env env, napi_callback_info info) {
    const std::vector<napi_value> a = args(env, info, 2);
    vztest::glWork().reset(int(toDouble(env, a[0])), int(toDouble(env, a[1])));
    napi_value u;
    napi_get_undefined(env, &u);
    return u;
}

napi_value GpuWork(napi_env env, napi_callback_info) {
    const vztest::GLWork& w = vztest::glWork();
    napi_value out;
    napi_create_object(env, &out);
    const std::pair<const char*, uint64_t> fields[] = {
        {"drawCalls", w.drawCalls},
        {"vertices", w.vertices},
        {"triangles", w.triangles},
        {"bytesUploaded", w.bytesUploaded},
        {"fullScreenQuads", w.fullScreenQuads},
        {"clears", w.clears},
        {"objectsCreated", w.objectsCreated},
        {"frameTargetsAllocated", w.frameTargetsAllocated},
    };
    for (const auto& f : fields) napi_set_named_property(env, out, f.first, number(env, double(f.second)));
    return out;
}

// (map, overlay id) of this module's copy -> the cells its aggregation bin holds; -1 when
// there is no such overlay.
napi_value AggregationCells(napi_env env, napi_callback_info info) {
    const std::vector<napi_value> a = args(env, info, 2);
    int64_t mapId = 0, overlayId = 0;
    if (!orbmap::js::readMapContextId(env, a[0], "vzbench", mapId) ||
        !orbmap::js::readOverlayId(env, a[1], "vzbench", overlayId))
        return number(env, -1);
    std::shared_ptr<orbmap::VisualContext> vis = orbmap::VisualContext::GetContext(mapId);
    std::shared_ptr<orbmap::AggregationController> c = vis ? vis->getAggregationController() : nullptr;
    std::shared_ptr<orbmap::AggregationInfo> overlay = c ? c->findOverlay(overlayId) : nullptr;
    const veldkit::AggregationBin* bin = overlay && overlay->layer ? overlay->layer->getBin() : nullptr;
    return number(env, bin ? double(bin->getUnitCount()) : -1.0);
}

// The instance count of the last instanced element draw (an aggregation layer's cells drawn).
napi_value LastInstances(napi_env env, napi_callback_info) {
    return number(env, double(vztest::lastDrawInstanced().instances));
}

napi_value Init(napi_env env, napi_value exports) {
    const napi_property_descriptor props[] = {
        {"parseHeatTyped", nullptr, ParseHeat, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"parseHeat", nullptr, ParseHeat, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"treeLoad", nullptr, TreeLoad, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"hexBin", nullptr, HexBin, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"hexBinMisplaced", nullptr, HexBinMisplaced, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"treeBuild", nullptr, TreeBuild, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"treeQuery", nullptr, TreeQuery, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"treeFoundSum", nullptr, TreeFoundSum, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"trim", nullptr, Trim, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"heapInUse", nullptr, HeapInUse, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"mallocStats", nullptr, MallocStats, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"traceMalloc", nullptr, TraceMalloc, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"gpuReset", nullptr, GpuReset, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"gpuWork", nullptr, GpuWork, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"treeFree", nullptr, TreeFree, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"aggregationCells", nullptr, AggregationCells, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"lastInstances", nullptr, LastInstances, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, sizeof(props) / sizeof(props[0]), props);
    // The library's script functions, drawing through the counted GL calls.
    napi_value counted;
    napi_create_object(env, &counted);
    const std::vector<napi_property_descriptor>& table = orbmap::moduleFunctionTable();
    napi_define_properties(env, counted, table.size(), table.data());
    napi_set_named_property(env, exports, "vis", counted);
    napi_add_env_cleanup_hook(
        env, [](void*) { orbmap::VisualContext::EraseAllContexts(); }, nullptr);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
