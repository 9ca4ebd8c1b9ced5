/*
 * Fills an ArcLineData record from script options with the shared option-reading helpers, driven
 * by the arc overlay's option table. The lists need code of their own: group lengths come first,
 * then the notes that are matched against them, then the colours and stops that form the gradient.
 * The walk over the table is bound to the same record and reads the plain settings at the end.
 * Cells and gradient from an earlier fill are freed on the way, so the record can be reused.
 */
#include "arcline/script/FillArcLineParam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arcline/ArcLineOptions.h"
#include "engine/LogUtil.h"
#include "kit/Projection.h"
#include "module/script/CallAdvice.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"

namespace veldkit {

namespace {

using orbmap::LogUtil;

constexpr const char* kTag = "MapBridgeArcLine";
}  // namespace

void fillArcLineParam(ArcLineData* data, napi_env env, napi_value options) {
    if (!data) return;
    orbmap::js::OptionReader r(env, kTag);
    const OptionTable& table = arcLineOptionTable();
    orbmap::js::OptionWalk walk(r, options, table, *data);
    LogUtil::d(kTag, "FillArcLineParam start");
    // Names the keys to the walk that the code below reads itself, since lists and gradient input
    // take more than copying one value into a field.
    walk.byHand({"notes", "nodeIndexes", "colors", "colorPoints", "colorMapSize"});
    napi_value notes = r.property(options, "notes");
    napi_value nodeIndexes = r.property(options, "nodeIndexes");
    LogUtil::d(kTag, "FillArcLineParam notes length: %u", orbmap::js::arrayLength(env, notes));
    LogUtil::d(kTag, "FillArcLineParam nodeIndex length: %u", orbmap::js::arrayLength(env, nodeIndexes));
    for (ArcLineCell* cell : data->cells) delete cell;
    data->cells.clear();

    orbmap::js::NoteGroups groups;
    // Has to come before the notes, because groups.find below answers from the lengths read here.
    orbmap::js::readNoteGroups(r, nodeIndexes, "FillArcLineParam", groups);
    data->nodeIndexes = groups.lengths();
    data->nodeIndexCount = data->nodeIndexes.size();

    // An arc is an object with "startLat", "startLng", "endLat", "endLng" and "arc", or five
    // numbers in a row of a Float64Array / Float32Array in that order.
    const orbmap::js::RecordFields fields = orbmap::js::recordFields(env, *table.element("notes"));
    // v holds the five numbers of record i in the field order, whether the record was an object or
    // a run in a typed array, so the body needs no case for either.
    orbmap::js::forEachRecord(r, notes, "notes", fields, [&](uint32_t i, const double* v) {
        const double startLat = v[0], startLng = v[1], endLat = v[2], endLng = v[3], arc = v[4];
        LogUtil::d(
            kTag, "FillArcLineParam notes idx %u startLat: %f, startLng: %f, endLat: %f, endLng: %f, arc: %f",
            i, startLat, startLng, endLat, endLng, arc);
        // The unique_ptr owns the cell while its group is looked up and logged. Then release hands
        // it to data->cells, whose pointers the delete loop above frees on the next fill.
        auto cell = std::make_unique<ArcLineCell>(latLngToWorld(startLat, startLng),
                                                  latLngToWorld(endLat, endLng), arc);
        groups.find(i, cell->index, cell->indexLen);
        LogUtil::d(kTag,
                   "FillArcLineParam ArcLineCell idx: %u startCoordinate{%f, %f}, endCoordinate{%f, %f}, "
                   "arc: %f, index: %d, indexLen: %d",
                   i, cell->startCoordinate.x, cell->startCoordinate.y, cell->endCoordinate.x,
                   cell->endCoordinate.y, cell->arc, int(cell->index), int(cell->indexLen));
        data->cells.push_back(cell.release());
    });
    data->cellCount = data->cells.size();

    std::vector<RGBColor> colors;
    orbmap::js::forEachElement(r, r.property(options, "colors"), "colors", [&](uint32_t k, napi_value value) {
        std::string text;
        const uint32_t c = orbmap::js::colorOption(r, value, "colors", k, &text);
        // For c = 0xFF336699 the bytes are alpha 255, red 51, green 102 and blue 153, so the
        // colour is r 0.2, g 0.4, b 0.6 and a 1.0.
        const RGBColor color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                             ((c >> 24) & 0xFF) / 255.0f);
        LogUtil::d(kTag, "FillArcLineParam color %u, colorInt %u, colorStr %s, r %f, g %f, b %f, a %f", k, c,
                   text.c_str(), double(color.r), double(color.g), double(color.b), double(color.a));
        colors.push_back(color);
    });
    std::vector<float> stops;
    orbmap::js::forEachElement(
        r, r.property(options, "colorPoints"), "colorPoints", [&](uint32_t k, napi_value value) {
            stops.push_back(float(r.numberOf(value)));
            LogUtil::d(kTag, "FillArcLineParam colorPoints %u,  %f", k, double(stops.back()));
        });
    const int32_t colorMapSize = r.int32(options, "colorMapSize");
    LogUtil::d(kTag, "FillArcLineParam colors length: %zu", colors.size());
    LogUtil::d(kTag, "FillArcLineParam colorPoint length: %zu", stops.size());
    // The record owns its gradient. Nulling the pointer matters when "colors" is empty, as nothing
    // replaces it then.
    delete data->gradient;
    data->gradient = nullptr;
    if (!colors.empty()) {
        // Only as many stops as both lists hold: a short "colorPoints" is never read past.
        data->gradient =
            new Gradient(colors.data(), int(colors.size()), stops.data(), int(stops.size()), colorMapSize);
    } else {
        LogUtil::d(kTag, "FillArcLineParam no colors, arcs draw in the plain default colour");
    }

    // Has to run before the log below, which prints settings that nothing else here assigns, and
    // before the walk is asked for the colour's text.
    walk.read();
    const std::string& animateColor = walk.value("mAnimateColor").text;
    LogUtil::d("MapBridgeArcLing",
               "FillArcLineParam mwidth %f, opacity: %f, visibility %d, minZoom %d, maxZoom %d, zIndex %d, "
               "darw3D %d, "
               "animate %d, animateDuration %d, highlightDuration %d animateColor %s",
               double(data->width), double(data->opacity), int(data->visible), int(data->minZoom),
               int(data->maxZoom), int(data->zIndex), int(data->draw3D), int(data->animate),
               int(data->animateDuration), int(data->highlightDuration), animateColor.c_str());
}

}  // namespace veldkit
