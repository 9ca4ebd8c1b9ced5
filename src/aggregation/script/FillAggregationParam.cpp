/*
 * Fills an AggregationBridgeOverlayInfo from a script options object, replacing the nodes, bounds,
 * colours and reference point left by an earlier call. The lists and the reference point are
 * parsed here by hand, and an OptionWalk over aggregationOptionTable() handles the other options.
 * Each list is emptied, filled from script, and only then counted, so the count fields match the
 * vectors. A null info makes the call do nothing.
 */
#include "aggregation/script/FillAggregationParam.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "aggregation/AggregationOptions.h"
#include "engine/LogUtil.h"
#include "kit/Projection.h"
#include "module/script/CallAdvice.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"

namespace orbmap {

namespace {

constexpr const char* kTag = "MapBridgeAggregation";

// The first point replaces the box instead of widening it, because a zeroed box would drag the
// origin in. Points (5, 7) and then (3, 9) give x from 3 to 5 and y from 7 to 9; without the first
// case both minimums would stay 0.
void extend(veldkit::MapBounds& b, veldkit::vec2 p, bool first) {
    if (first) {
        b = {p.x, p.y, p.x, p.y};
        return;
    }
    if (p.x < b.minX) b.minX = p.x;
    if (p.y < b.minY) b.minY = p.y;
    if (p.x > b.maxX) b.maxX = p.x;
    if (p.y > b.maxY) b.maxY = p.y;
}

}  // namespace

void FillAggregationParam(AggregationBridgeOverlayInfo* info, napi_env env, napi_value options) {
    if (!info) return;
    js::OptionReader r(env, kTag);
    const veldkit::OptionTable& table = aggregationOptionTable();
    js::OptionWalk walk(r, options, table, *info);
    LogUtil::d(kTag, "FillAggregationParam start");
    walk.byHand({"nodes"});

    // Nodes are held as raw pointers, so the old ones are freed before new ones arrive. The bounds
    // restart with them and keep this empty value when no point is placed.
    info->freeNodes();
    info->bounds = {};
    uint64_t skipped = 0;
    // A point is an object with "lat", "lng" and "intensity", or three numbers in a row of a
    // Float64Array / Float32Array in that order. Something that is no object is no point:
    // placing it at (0, 0) would draw a cell there.
    const js::RecordFields fields = js::recordFields(env, *table.element("nodes"));
    // Asked once for the whole list, so that large inputs pay nothing per point for logging that
    // is off.
    const bool debug = LogUtil::isLoggable(LogUtil::LEVEL_DEBUG);
    const auto place = [&](uint32_t i, const double* v) {
        const double lat = v[0], lng = v[1], intensity = v[2];
        if (debug)
            LogUtil::d(kTag, "FillAggregationParam nodes idx: %d lat: %f, lng: %f, intensity: %f", int(i), lat,
                       lng, intensity);
        auto n = std::make_unique<veldkit::AggregationNode>(veldkit::latLngToWorld(lat, lng), intensity);
        // Must run before the push: the list is empty only for the first point, and that is what
        // starts the box.
        extend(info->bounds, n->coordinate, info->nodes.empty());
        // From here info holds the node, and freeNodes() at the next fill releases it.
        info->nodes.push_back(n.release());
    };
    const napi_value nodes = r.property(options, "nodes");
    js::forEachObjectRecord(r, nodes, "nodes", fields, skipped, place);
    info->nodeCount = info->nodes.size();
    if (skipped > 0)
        LogUtil::i(kTag, "FillAggregationParam %llu nodes that are no objects were left out",
                   static_cast<unsigned long long>(skipped));

    walk.read("displayLevel");
    LogUtil::d(
        kTag,
        "FillAggregationParam type %d, size %f, gap %f, opacity %f, visibility %d, minZoom %d, maxZoom %d",
        int(info->type), info->size, info->gap, double(info->opacity), int(info->visibility),
        int(info->minZoom), int(info->maxZoom));

    walk.read();
    LogUtil::d(kTag,
               "FillAggregationParam zIndex %d, draw3D %d, minHeight %f, maxHeight %f, minIntensity %f, "
               "maxIntensity %f, rangeFlag %d, animate %d, animateDuration %d",
               int(info->zIndex), int(info->draw3D), info->minHeight, info->maxHeight, info->minIntensity,
               info->maxIntensity, int(info->rangeFlag), int(info->animate), int(info->animateDuration));

    walk.byHand({"colors", "colorPoints", "geoReferencePoint"});
    info->colors.clear();
    js::forEachElement(r, r.property(options, "colors"), "colors", [&](uint32_t i, napi_value value) {
        std::string text;
        // Stored as a signed 32-bit value, so a colour with its top bit set turns negative:
        // 0xFF0000FF becomes -16776961.
        const int32_t c = int32_t(js::colorOption(r, value, "colors", i, &text));
        LogUtil::d(kTag, "FillAggregationParam colorStr %s, colorInt %d", text.c_str(), int(c));
        info->colors.push_back(c);
    });
    info->colorCount = info->colors.size();

    // Filled independently of colors, so the two counts can differ.
    info->colorPoints.clear();
    js::forEachElement(r, r.property(options, "colorPoints"), "colorPoints",
                       [&](uint32_t i, napi_value value) {
                           const double p = r.numberOf(value);
                           LogUtil::d(kTag, "FillAggregationParam colorPoints %d,  %f", int(i), p);
                           info->colorPoints.push_back(p);
                       });
    info->colorPointCount = info->colorPoints.size();

    // Cleared first, so an absent point leaves it false. The old latitude and longitude stay in
    // place then, and are meaningful only while this flag is true.
    info->hasGeoReferencePoint = false;
    napi_value reference = r.property(options, "geoReferencePoint");
    napi_valuetype t = napi_undefined;
    // The handle is tested before napi_typeof uses it. Undefined and null both count as no
    // reference point.
    if (!reference || napi_typeof(env, reference, &t) != napi_ok || t == napi_undefined || t == napi_null) {
        LogUtil::d(kTag, "FillAggregationParam geoReferencePointLatLng is null");
    } else {
        const double lat = r.number(reference, "lat");
        const double lng = r.number(reference, "lng");
        LogUtil::d(kTag, "FillAggregationParam geoReferencePointLatLng lat %f lng %f", lat, lng);
        // Also false for NaN; the controller clamps what passes to the map's latitudes.
        if (lat - 85 < 1000000) {
            info->geoReferenceLat = lat;
            info->geoReferenceLng = lng;
            info->hasGeoReferencePoint = true;
        }
    }
}

}  // namespace orbmap
