/*
 * Owns the visual contexts of the maps and draws their frames. Contexts live in a registry per
 * script environment, chosen by a thread-local pointer, while a process-wide table records which
 * registry holds each map, so that two environments cannot both claim one. A frame arrives from
 * the engine's callback or from script, drawFrame gathers camera and screen into a MapStatus, and
 * the layer container draws from it. After a frame from the engine another is requested while an
 * overlay animates.
 */
#include "module/VisualContext.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include "engine/LogUtil.h"
#include "groundoverlay/GroundOverlayController.h"
#include "module/frame/LayerAPIListener.h"
#include "module/frame/MapUtils.h"
#include "module/MyRenderCallback.h"
#include "overlay/AggregationController.h"
#include "overlay/ArcLineController.h"
#include "overlay/HeatMapController.h"
#include "overlay/ScatterController.h"
#include "overlay/TrailMapController.h"

namespace orbmap {

std::atomic<uint32_t> VisualContext::visContextSeed{1};

namespace {
// Which registry holds the context of each map, over every environment of the process.
std::mutex& holdersLock() {
    // Allocated once and never deleted, so a registry destroyed late, at thread or process exit,
    // can still take the lock.
    static std::mutex* lock = new std::mutex();
    return *lock;
}
std::map<int64_t, const VisualContext::Registry*>& holders() {
    static auto* map = new std::map<int64_t, const VisualContext::Registry*>();
    return *map;
}

bool claim(int64_t id, const VisualContext::Registry* registry) {
    std::lock_guard<std::mutex> hold(holdersLock());
    // emplace leaves an existing entry alone, so the first registry keeps the map. Claiming again
    // from the same registry succeeds.
    auto [it, fresh] = holders().emplace(id, registry);
    return fresh || it->second == registry;
}

void release(int64_t id, const VisualContext::Registry* registry) {
    std::lock_guard<std::mutex> hold(holdersLock());
    auto it = holders().find(id);
    // Only the holder may give up a claim; another registry's call for the same id changes
    // nothing.
    if (it != holders().end() && it->second == registry) holders().erase(it);
}
}  // namespace

VisualContext::Registry::~Registry() { releaseAll(); }

void VisualContext::Registry::releaseAll() {
    // Starts again from the first entry each time instead of walking on, so no iterator is held
    // while a context is torn down and may change the map.
    while (!entries.empty()) {
        auto it = entries.begin();
        std::shared_ptr<VisualContext> context = std::move(it->second);
        // Must come before the erase, which would leave it->first dangling.
        release(it->first, this);
        entries.erase(it);
        context->clearRenderCallback();
        context.reset();
    }
}

namespace {
// Every script call selects its environment's registry for its duration; engine-driven frames
// look nothing up.
thread_local VisualContext::Registry* tSelected = nullptr;
}  // namespace

// Returns the previous selection so that the caller can put it back, which lets script calls nest.
VisualContext::Registry* VisualContext::SelectRegistry(Registry* registry) {
    Registry* previous = tSelected;
    tSelected = registry;
    return previous;
}

VisualContext::Registry& VisualContext::ContextMap() {
    // With no environment selected on this thread, the lookup falls to one registry shared by the
    // whole process.
    if (tSelected) return *tSelected;
    static Registry outsideEnvironments;
    return outsideEnvironments;
}

std::shared_ptr<VisualContext> VisualContext::create(int64_t mapContextId) {
    auto context = std::make_shared<VisualContext>(mapContextId);
    // self can be set only once a shared_ptr owns the object, so contexts must be made here and
    // not by the constructor alone; prepareRenderCallback throws otherwise.
    context->self = context;
    return context;
}

VisualContext::VisualContext(int64_t mapContextId) : mapContextId(mapContextId) {
    LogUtil::d("VisualContext", "constructor");
    layerContainer = std::make_shared<veldkit::LayerContainer>(intptr_t(mapContextId));
    heatMapController = std::make_shared<HeatMapController>(mapContextId);
    trailMapController = std::make_shared<TrailMapController>(mapContextId);
    aggregationController = std::make_shared<AggregationController>(mapContextId);
    groundOverlayController = std::make_shared<GroundOverlayController>(long(mapContextId));
    arcLineController = std::make_shared<ArcLineController>(mapContextId);
    scatterController = std::make_shared<ScatterController>(mapContextId);
    // fetch_add returns the value before the addition, so the first context gets seed 1.
    contextSeed = visContextSeed.fetch_add(1, std::memory_order_seq_cst);
    overlayCounter = 0;
}

VisualContext::~VisualContext() { LogUtil::d("VisualContext", "destructor"); }

std::shared_ptr<VisualContext> VisualContext::GetContext(int64_t id) {
    auto& map = ContextMap().entries;
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Fails without storing anything when another registry holds the map. Within the same registry a
// new context replaces the old one.
bool VisualContext::PutContext(int64_t id, const std::shared_ptr<VisualContext>& context) {
    Registry& registry = ContextMap();
    if (!claim(id, &registry)) return false;
    registry.entries[id] = context;
    return true;
}

void VisualContext::EraseContext(int64_t id) {
    auto& map = ContextMap().entries;
    auto it = map.find(id);
    if (it != map.end()) {
        // Out of the registry before it is released, so its destruction cannot find itself.
        std::shared_ptr<VisualContext> context = std::move(it->second);
        // Frees the map's id for other environments before the context itself goes.
        release(id, &ContextMap());
        map.erase(it);
        context.reset();
    }
    LogUtil::d("VisualContext", "EraseContext done ContextMap size:%d", int(map.size()));
}

void VisualContext::EraseAllContexts() { ContextMap().releaseAll(); }

std::shared_ptr<OverlayHost> OverlayHost::find(int64_t mapContextId) {
    return VisualContext::GetContext(mapContextId);
}

size_t VisualContext::ContextCount() { return ContextMap().entries.size(); }

int32_t VisualContext::generateOverlayId() {
    // The sum wraps in 32 bits; -1 is what a refused add returns, so no overlay may have it.
    int32_t id = -1;
    while (id == -1) {
        overlayCounter += 1;
        // The first overlay of seed 1 gets 100001. Seed 42949 with counter 67295 sums to
        // 4294967295, which is -1 as a signed number, so the loop takes the next counter.
        id = int32_t(contextSeed * 100000u + overlayCounter);
    }
    return id;
}

bool VisualContext::isNeedAnimate() const {
    // True as soon as one controller still animates. Ground overlays are not asked.
    return (heatMapController && heatMapController->isNeedAnimate()) ||
           (arcLineController && arcLineController->isNeedAnimate()) ||
           (aggregationController && aggregationController->isNeedAnimate()) ||
           (scatterController && scatterController->isNeedAnimate()) ||
           (trailMapController && trailMapController->isNeedAnimate());
}

void VisualContext::addLayer(veldkit::Layer* layer) {
    if (layerContainer) layerContainer->addLayer(layer);
}

void VisualContext::removeLayer(veldkit::Layer* layer) {
    if (layerContainer) layerContainer->removeLayer(layer);
}

void VisualContext::prepareRenderCallback() {
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    // Without an engine map there is nothing to attach to, and the context simply stays without a
    // callback.
    if (!map) return;
    std::shared_ptr<VisualContext> me(self);  // throws bad_weak_ptr if not shared-owned
    map->setInnerRenderCallback(std::make_shared<MyRenderCallback>(mapContextId, me));
}

void VisualContext::clearRenderCallback() {
    // Closing comes first and does not depend on the map still existing, so a frame now running
    // stops drawing its remaining layers.
    if (layerContainer) layerContainer->close();
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (map) map->setInnerRenderCallback(nullptr);
}

namespace {
// The largest viewport GL draws: no screen from script may ask layers for more.
void keepScreenDrawable(int& width, int& height) {
    static GLint largest[2] = {0, 0};
    // The limit is asked for once and cached. While there is no GL context it stays 0, so a later
    // frame asks again.
    if (largest[0] <= 0 || largest[1] <= 0) glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    // Without a GL context there is nothing to draw into; the bound still applies.
    const int maxW = largest[0] > 0 ? int(largest[0]) : VisualContext::kFallbackScreenLimit;
    const int maxH = largest[1] > 0 ? int(largest[1]) : VisualContext::kFallbackScreenLimit;
    // With a limit of 4096, a width of 5000 becomes 4096 and a negative one becomes 0.
    const int w = std::min(std::max(width, 0), maxW), h = std::min(std::max(height, 0), maxH);
    if (w != width || h != height)
        LogUtil::d("VisualContext", "drawFrame screen %dx%d kept to %dx%d (GL draws at most %dx%d)", width,
                   height, w, h, maxW, maxH);
    width = w;
    height = h;
}
}  // namespace

bool VisualContext::drawFrame(MapDrawCallBackType callbackType, const float* projection, const double* view,
                              int width, int height, float unitsPerPixel) {
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map || !projection || !view) return false;
    // Clamped before anything reads the size, so the status, the corners and the layers all see
    // the same screen.
    keepScreenDrawable(width, height);
    MapWorld* world = map->getPWorld();
    const double* D = view;
    const MapVector2d center = GLMapGetCenterMapPoint(world);

    veldkit::MapStatus status;
    status.callbackType = callbackType;
    status.unitsPerPixel = unitsPerPixel;
    status.lastUpdateTime = double(map->getLastUpdateTime());
    for (int i = 0; i < 16; ++i) status.projectionMatrix[i] = projection[i];
    // The first three columns narrow to float directly. The fourth is summed in double first: near
    // 12000000 a float moves in steps of 1, which would make the layers jitter.
    for (int i = 0; i < 12; ++i) status.viewMatrix[i] = float(D[i]);
    // Column 3 = D * (center.x, -center.y, 0, 1): layers send centre-relative positions.
    for (int i = 0; i < 4; ++i)
        status.viewMatrix[12 + i] = float(D[i] * center.x - D[4 + i] * center.y + D[12 + i]);
    status.screenWidth = width;
    status.screenHeight = height;
    const int sightHeight = int(MapSightGetOnScreenHeight(world));
    status.scaleLevel = MapScaleToScaleLevelF(GLMapGetScale(world));
    // Truncated, not rounded: level 17.9 gives 17.
    status.intScaleLevel = int32_t(status.scaleLevel);
    status.rotate = GLMapGetRotate(world);
    status.skew = GLMapGetSkew(world);
    status.center = {center.x, center.y};

    // The corners cover only the part of the screen below the horizon: with height 2000 and a
    // sight height of 1500 the top edge is row 500.
    const float top = float(height - sightHeight);
    const MapVector2d tl = MapGetWorldCoordinate(world, 0, top);
    const MapVector2d tr = MapGetWorldCoordinate(world, float(width), top);
    const MapVector2d br = MapGetWorldCoordinate(world, float(width), float(height));
    const MapVector2d bl = MapGetWorldCoordinate(world, 0, float(height));
    status.topLeft = {tl.x, tl.y};
    status.topRight = {tr.x, tr.y};
    status.bottomRight = {br.x, br.y};
    status.bottomLeft = {bl.x, bl.y};
    const veldkit::vec2 corners[4] = {status.topLeft, status.topRight, status.bottomRight, status.bottomLeft};
    veldkit::vec2 mn{2147483647.0, 2147483647.0}, mx{0, 0};
    MapUtils::GetRectBoundingBox(mn, mx, corners, 4);
    status.bounds = {mn.x, mn.y, mx.x, mx.y};

    // Lives on the stack for this one draw, which is why the status holds a plain pointer to it.
    LayerAPIListener listener(world, mapContextId);
    status.listener = &listener;
    // A reference of its own keeps the container alive until draw returns, whatever the layers'
    // script does to the context.
    std::shared_ptr<veldkit::LayerContainer> container = layerContainer;
    return container ? container->draw(&status) : false;
}

namespace {
void logLayerClick(float, float, veldkit::Layer* layer, veldkit::ObjectInfo*, intptr_t userData) {
    // The layer's draw phase stands in for the render layer type; -1 without a layer.
    LogUtil::d("VisualContext", "VisualLayerClick mapContext: %d, renderLayerType: %d", int(userData),
               layer ? int(layer->getLevel()) : -1);
}
}  // namespace

veldkit::LayerClickCallback VisualContext::VisualLayerClick() { return &logLayerClick; }

}  // namespace orbmap

veldkit::vec2 LayerAPIListener::mapPointForPixel(double x, double y) {
    MapVector2d p = MapGetWorldCoordinate(world, float(x), float(y));
    return {p.x, p.y};
}

// Looks the map up again by id, since the world pointer cannot tell whether its map still exists.
bool LayerAPIListener::targetAlive() { return orbmap::MapContext::getContext(mapContextId) != nullptr; }

veldkit::vec2 LayerAPIListener::pixelForMapPoint(double x, double y) {
    MapVector2f p = MapGetScreenCoordinate(world, x, y);
    return {double(p.x), double(p.y)};
}

bool MyRenderCallback::onRenderCallback(MapDrawCallBackType type, const float* projection, const double* view,
                                        int width, int height, float unitsPerPixel) {
    std::shared_ptr<orbmap::VisualContext> ctx = context;  // script inside the frame may drop ours
    bool result = false;
    // Checked before any drawing, because layers call script that belongs to the context's own
    // thread. A foreign frame is dropped and logged only the first time.
    if (!ctx->onOwnThread()) {
        if (ctx->firstForeignFrame())
            orbmap::LogUtil::i("VisualContext",
                               "frame of map %lld on another thread than its context's, overlays not drawn",
                               static_cast<long long>(mapContextId));
        return false;
    }
    // The engine's frame loop, and the script that drives it, must never see a C++ exception.
    try {
        // When this throws, result stays false and the frame counts as not drawn.
        result = ctx->drawFrame(type, projection, view, width, height, unitsPerPixel);
    } catch (const std::exception& e) {
        orbmap::LogUtil::d("VisualContext", "drawFrame failed: %s", e.what());
    }
    // Looked up only after the frame, as script run inside it may have closed the map.
    std::shared_ptr<orbmap::MapContext> map = orbmap::MapContext::getContext(mapContextId);
    // Asks the engine for the next frame, which keeps animations going. This happens after a
    // failed draw too, so one bad frame does not stop them.
    if (ctx->isNeedAnimate() && map) GLMapSetNeedsDisplay(map->getPWorld(), true);
    return result;
}
