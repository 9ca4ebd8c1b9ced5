/*
 * Parses the script's options object into the values of a ground overlay. The constructor does all
 * the work in a fixed order: the icon first, because placing by position needs the image's size,
 * then the bounds, then the plain options. getGroundOverlayOptions puts the results into a record
 * for the controller. The bitmap belongs to this object, and the records only point to it.
 */
#include "groundoverlay/script/GroundOverlayParam.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "engine/script/BridgeUtil.h"
#include "groundoverlay/GroundOverlayBounds.h"
#include "groundoverlay/GroundOverlayOptionTable.h"
#include "groundoverlay/script/BitMapUtil.h"
#include "kit/Projection.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"

namespace orbmap {

namespace {

const char* kTag = "GroundOverlayParam";


}  // namespace

GroundOverlayParam::GroundOverlayParam(napi_env env, napi_value options, float density) {
    LogUtil::d(kTag, "constructor");
    js::OptionReader r(env, kTag);
    GroundOverlayOptions read;
    js::OptionWalk walk(r, options, groundOverlayOptionTable(), read);
    // Options without a field in the table are announced to the walk and read by the code here.
    // These calls have to follow the order of the table's rows.
    walk.byHand({"icon"});
    napi_value icon = r.property(options, "icon");
    const int32_t type = r.int32(icon, "type");
    // Only type 2 yields an image, and its uri property must then hold a pixel map object. After a
    // failed read the type cannot be relied on, so no import is tried.
    if (type == 2 && !r.failed()) {
        napi_value uri = r.property(icon, "uri");
        NativePixelMap* pixelMap = OH_PixelMap_InitNativePixelMap(env, uri);
        if (!pixelMap) LogUtil::d(kTag, "constructor icon uri is not a pixel map, no bitmap");
        // A null pixel map may be passed on: the import answers it with null, and the overlay goes
        // on without an image.
        bitmap = createBitmapContext(pixelMap);
    } else if (!BridgeUtil::isNullOrUndefined(env, icon)) {
        // An icon that is absent altogether is not logged, since an update may leave it out to
        // keep the image in place.
        LogUtil::d(kTag, "constructor icon type:%d has no pixel map, no bitmap", int(type));
    }

    walk.read();
    // Taken from the walk because this option has no field in the record; it decides which shape
    // of the bounds object is read below.
    const int32_t boundsType = walk.value("boundsType").integer;
    walk.byHand({"bounds"});
    napi_value boundsObject = r.property(options, "bounds");
    if (boundsType == 1) {
        const double scaleLevel = r.number(boundsObject, "scaleLevel");
        const double anchorX = r.number(boundsObject, "anchorX", 0.5);
        const double anchorY = r.number(boundsObject, "anchorY", 0.5);
        napi_value positionObject = r.property(boundsObject, "position");
        const double lat = r.number(positionObject, "lat");
        const double lng = r.number(positionObject, "lng");
        // With an image the rectangle is final here. Without one the inputs are kept and marked
        // pending, and GroundOverlayController::updateGroundOverlay completes them from the image
        // already shown. The density is kept too, as the controller is not given it otherwise.
        if (bitmap)
            bounds = calculateBounds(lat, lng, scaleLevel, anchorX, anchorY, double(bitmap->getWidth()),
                                     double(bitmap->getHeight()), density);
        else {
            LogUtil::d(kTag, "constructor boundsType:1 needs the image size, no bitmap: bounds left empty");
            position = {true, lat, lng, scaleLevel, anchorX, anchorY, density};
        }
    } else if (boundsType == 0) {
        // Missing bounds are not an error: with all four edges 0 both corners are the same point,
        // and the rectangle has no extent.
        if (BridgeUtil::isNullOrUndefined(env, boundsObject))
            LogUtil::d(kTag, "constructor boundsType:0 without bounds: edges read as 0");
        const double left = r.number(boundsObject, "left");
        const double top = r.number(boundsObject, "top");
        const double right = r.number(boundsObject, "right");
        const double bottom = r.number(boundsObject, "bottom");
        // Each edge on its own: a latitude never moves an x, a longitude never a y.
        const veldkit::vec2 topLeft = veldkit::latLngToWorld(top, left);
        const veldkit::vec2 bottomRight = veldkit::latLngToWorld(bottom, right);
        bounds = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        // A west edge east of the east edge is an image across the antimeridian: it runs on
        // eastward past the world's edge, and the layer draws that part at the other edge too.
        if (bounds.minX > bounds.maxX) {
            // With left 170 and right -170 the plain difference would be -340 degrees; one world
            // width added to the east edge makes the rectangle 20 degrees wide.
            bounds.maxX += veldkit::kWorldSize;
            LogUtil::d(kTag, "constructor bounds cross the antimeridian (left:%f right:%f)", left, right);
        }
        // The image is drawn from minY southward; top below bottom would put it beside the
        // rectangle, so those edges are put in order (the image stays upright).
        if (bounds.minY > bounds.maxY) {
            LogUtil::d(kTag, "constructor bounds top:%f below bottom:%f, put in order", top, bottom);
            std::swap(bounds.minY, bounds.maxY);
        }
    } else {
        LogUtil::d(kTag, "constructor boundsType:%d unknown (0 edges, 1 position): bounds left empty",
                   int(boundsType));
    }
    LogUtil::d(kTag, "constructor bounds minX:%f minY:%f maxX:%f maxY:%f", bounds.minX, bounds.minY,
               bounds.maxX, bounds.maxY);

    // Runs for each kind of bounds, an unknown one included, so the remaining options are read
    // even when the rectangle is left empty. The members are copied only afterwards, because until
    // then the record may still hold defaults.
    walk.read();
    visible = read.visible;
    alpha = read.alpha;
    zIndex = read.zIndex;
    level = read.level;
    // The script's level of 0..2 is converted to a draw phase by the table, so the log shows both
    // numbers.
    const int32_t levelInput = walk.value("level").level;
    LogUtil::d(kTag, "constructor level:%d visLevel:%d", int(levelInput), int(level));
}

GroundOverlayParam::~GroundOverlayParam() {
    LogUtil::d(kTag, "destructor");
    // Deleting null does nothing, so an overlay without an image needs no test. Records handed out
    // earlier must not have their bitmap used after this.
    delete bitmap;
}

// The record is a copy except for the bitmap, which is shared and stays owned here.
GroundOverlayOptions GroundOverlayParam::getGroundOverlayOptions() const {
    GroundOverlayOptions o;
    o.bitmap = bitmap;
    o.bounds = bounds;
    o.visible = visible;
    o.alpha = alpha;
    o.zIndex = zIndex;
    o.level = level;
    o.position = position;
    return o;
}

veldkit::BitmapContext* GroundOverlayParam::createBitmapContext(NativePixelMap* pixelMap) {
    // No size limit is passed, so the bitmap keeps the image's own width and height, which
    // calculateBounds needs: a reduced image would cover a smaller area of the map.
    return BitMapUtil::importPixelMap(pixelMap, BitMapUtil::Caller::GroundOverlayParam);
}

veldkit::MapBounds GroundOverlayParam::calculateBounds(double lat, double lng, double scaleLevel,
                                                       double anchorX, double anchorY, double width,
                                                       double height, float density) {
    return groundOverlayBounds(lat, lng, scaleLevel, anchorX, anchorY, width, height, density);
}

}  // namespace orbmap
