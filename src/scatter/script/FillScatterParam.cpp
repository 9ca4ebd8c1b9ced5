// Reading a scatter plot's options object into its record.
#include <pixelmap/native_pixel_map.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/LogUtil.h"
#include "groundoverlay/script/BitMapUtil.h"
#include "kit/Projection.h"
#include "module/script/CallAdvice.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"
#include "overlay/script/MapBridgeScatter.h"
#include "scatter/ScatterOptions.h"
#include "scatter/ScatterPlotData.h"
#include "scatter/ScatterPlotManager.h"

namespace orbmap {

namespace {

constexpr const char* kTag = "MapBridgeScatter";
// The image kind of a script pixel map.
constexpr int32_t kImagePixelMap = 2;

void readColors(js::OptionReader& r, napi_value options, veldkit::ScatterPlotData* data) {
    data->colors.clear();
    js::forEachElement(r, r.property(options, "colors"), "colors", [&](uint32_t i, napi_value value) {
        std::string text;
        const uint32_t v = js::colorOption(r, value, "colors", i, &text);
        const veldkit::RGBColor c(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                                  (v & 0xFF) / 255.0f, ((v >> 24) & 0xFF) / 255.0f);
        LogUtil::d(kTag, "FillScatterParam color %d, colorInt %d, colorStr %s, r %f, g %f, b %f, a %f",
                   int(i), int(v), text.c_str(), double(c.r), double(c.g), double(c.b), double(c.a));
        data->colors.push_back(c);
    });
    LogUtil::d(kTag, "FillScatterParam colors length: %d", js::logCount(data->colors.size()));
}

void readBitmapImages(js::OptionReader& r, napi_value options, veldkit::ScatterPlotData* data) {
    napi_env env = r.env();
    data->bitmaps.clear();
    napi_value images = r.property(options, "mBitmaps");
    bool first = true, pixelMaps = false;
    // Only what will be drawn is copied: the first kMaxBitmaps slots, each pixel map once (however
    // many slots name it), scaled down to kMaxBitmapSide at most.
    constexpr size_t kKept = size_t(veldkit::ScatterPlotManager::kMaxBitmaps);
    std::vector<std::pair<NativePixelMap*, veldkit::SharedBitmap>> read;
    uint64_t dropped = 0;
    js::forEachElement(r, images, "mBitmaps", [&](uint32_t j, napi_value image) {
        if (data->bitmaps.size() >= kKept) {
            ++dropped;
            return;
        }
        if (first) {
            // The kind of the first image decides for all of them.
            first = false;
            const int32_t kind = r.int32(image, "type");
            pixelMaps = kind == kImagePixelMap;
            if (pixelMaps)
                LogUtil::d(kTag, "FillScatterParam type:BitMap,  imageType PixelMap, length: %d",
                           js::logCount(js::arrayLength(env, images)));
            else
                LogUtil::d(kTag, "FillScatterParam type:BitMap,  imageType: %d", int(kind));
        }
        if (!pixelMaps || r.failed()) return;
        napi_value uri = r.property(image, "uri");
        if (r.failed()) return;
        NativePixelMap* pixelMap = OH_PixelMap_InitNativePixelMap(env, uri);
        veldkit::SharedBitmap bitmap;
        if (pixelMap) {
            auto known =
                std::find_if(read.begin(), read.end(), [&](const auto& e) { return e.first == pixelMap; });
            if (known != read.end()) {
                bitmap = known->second;
            } else {
                bitmap.reset(
                    BitMapUtil::createBitmapContext(pixelMap, veldkit::ScatterPlotManager::kMaxBitmapSide));
                read.emplace_back(pixelMap, bitmap);
            }
        }
        // The slot stays, empty, so that later images keep the type that names them.
        data->bitmaps.push_back(bitmap);
        if (bitmap)
            LogUtil::d(kTag, "FillScatterParam  PixelMap %d size(%d, %d)", int(j),
                       js::logCount(bitmap->getWidth()), js::logCount(bitmap->getHeight()));
        else
            LogUtil::d(kTag, "FillScatterParam  PixelMap %d uri is no readable pixel map, skipped", int(j));
    });
    if (dropped)
        LogUtil::i(kTag, "FillScatterParam mBitmaps: %llu images past the first %d left out",
                   static_cast<unsigned long long>(dropped), int(kKept));
}

}  // namespace

void MapBridgeScatter::FillScatterParam(veldkit::ScatterPlotData* data, napi_env env, napi_value options) {
    if (!data) return;
    js::OptionReader r(env, kTag);
    const veldkit::OptionTable& table = veldkit::scatterOptionTable();
    js::OptionWalk walk(r, options, table, *data);
    LogUtil::d(kTag, "FillScatterParam start");
    walk.byHand({"notes", "nodeIndexes"});
    napi_value notes = r.property(options, "notes");
    napi_value nodeIndexes = r.property(options, "nodeIndexes");
    LogUtil::d(kTag, "FillScatterParam notes length: %d", js::logCount(js::arrayLength(env, notes)));
    LogUtil::d(kTag, "FillScatterParam nodeIndex length: %d",
               js::logCount(js::arrayLength(env, nodeIndexes)));
    for (veldkit::ScatterPlotCell* cell : data->nodes) delete cell;
    data->nodes.clear();

    js::NoteGroups groups;
    js::readNoteGroups(r, nodeIndexes, "FillScatterParam", groups);
    data->nodeIndex = groups.lengths();
    data->nodeIndexCount = data->nodeIndex.size();

    // A point is an object with "lat", "lng", "type" and "intensity", or four numbers in a row of
    // a Float64Array / Float32Array in that order; "type" is made an integer as script's ToInt32
    // makes it, so both forms give the same type.
    const js::RecordFields fields = js::recordFields(env, *table.element("notes"));
    // A million points log two lines each when asked to; when not, the lines are not even made.
    const bool debug = LogUtil::isLoggable(LogUtil::LEVEL_DEBUG);
    const auto place = [&](uint32_t i, const double* v) {
        const double lat = v[0], lng = v[1], intensity = v[3];
        const int32_t type = js::int32OfNumber(v[2]);
        if (debug)
            LogUtil::d(kTag, "FillScatterParam notes idx %d lat: %f, lng: %f,  type: %d", int(i), lat, lng,
                       int(type));
        auto cell = std::make_unique<veldkit::ScatterPlotCell>(veldkit::latLngToWorld(lat, lng), type,
                                                               intensity, int32_t(i));
        groups.find(i, cell->index, cell->indexLen);
        if (debug)
            LogUtil::d(
                kTag,
                "FillScatterParam ScatterPlotCell idx: %d coordinate{%f, %f}, type: %d, intensity: %f, "
                "originalPosition: %d, index: %d, indexLen: %d",
                int(i), cell->coordinate.x, cell->coordinate.y, int(cell->type), cell->intensity,
                int(cell->originalPosition), int(cell->index), int(cell->indexLen));
        data->nodes.push_back(cell.release());
    };
    js::forEachRecord(r, notes, "notes", fields, place);
    data->nodeCount = data->nodes.size();

    walk.read();
    // Held until the style is known: only the styles that use them keep them.
    const bool animate = walk.value("mAnimate").flag;
    const int32_t radius = walk.value("radius").integer;
    const int32_t activeIndex = walk.value("activeIndex").integer;
    walk.byHand({"colors", "mBitmaps"});
    switch (data->type) {
        case veldkit::kScatterPlotType_Dot:
            LogUtil::d(kTag, "FillScatterParam kScatterPlotType_Dot");
            readColors(r, options, data);
            data->animate = animate;
            data->radius = radius;
            data->activeIndex = activeIndex;
            LogUtil::d(kTag, "FillScatterParam type:Dot,  animate: %d, radius %f, activeIndex %d",
                       int(animate), double(radius), int(activeIndex));
            break;
        case veldkit::kScatterPlotType_Bitmap:
            LogUtil::d(kTag, "FillScatterParam kScatterPlotType_Bitmap");
            readBitmapImages(r, options, data);
            break;
        case veldkit::kScatterPlotType_Circle:
            // The circle style animates too: its marks grow in when "mAnimate" is set.
            data->animate = animate;
            break;
        default:
            break;
    }

    walk.read("opacity");
    if (data->type == veldkit::kScatterPlotType_Bitmap)
        LogUtil::d(kTag, "FillScatterParam type:BitMap,  mBitmapWidth: %d, mBitmapHeight %d",
                   int(data->bitmapWidth), int(data->bitmapHeight));
    walk.read();
    LogUtil::d(kTag,
               "FillScatterParam  opacity: %f, visibility %d, minZoom %d, maxZoom %d, zIndex %d, darw3D %d",
               double(data->opacity), int(data->visible), int(data->minZoom), int(data->maxZoom),
               int(data->zIndex), int(data->draw3D));
}

}  // namespace orbmap
