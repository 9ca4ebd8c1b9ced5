/*
 * Supplies the aggregation overlay's log texts, its rules and the steps that bring its data into a
 * layer. prepare and update both run configure, which sets colours, ranges, height and animation
 * before it hands over the nodes and builds the cells. Cell size and gap arrive in metres and are
 * divided by the metres that one map unit covers at a chosen latitude.
 */
#include "overlay/AggregationController.h"

#include <cmath>

#include "kit/Projection.h"

namespace orbmap {

namespace {
constexpr double kPi = 3.14159265358979323846;
// The equatorial circumference in whole metres over the world's 2^28 units.
constexpr double kMetresPerUnitAtEquator = 0.14929106831550598;
constexpr double kMaxLatitude = 85.05;
}  // namespace

const OverlayControllerTexts& AggregationControllerTraits::texts() {
    // The lambda runs once, at the first call; later calls return the same object.
    static const OverlayControllerTexts t = [] {
        OverlayControllerTexts x;
        x.tag = "AggregationController";
        x.addStart = "addAggregation start";
        x.addNoMap = "addAggregation mapContext is null";
        x.addNoVis = "addAggregation visContext is null";
        x.addNoContainer = "addAggregation mapContext.getLayerContainer is null";
        x.addEndPrefix = "addAggregation end aggregationLayer: ";
        // No start line; the end line is logUpdateEnd's.
        x.updateNoMap = "updateAggregation mapContext is null";
        x.updateNoVis = "updateAggregation visContext is null";
        x.updateNotFound = "updateAggregation aggHandle is not AggregationLayer";
        x.removeStartPrefix = "removeAggregation start mapContext: ";
        x.removeNoMap = "removeAggregation mapContext is null";
        x.removeNoVis = "removeAggregation visContext is null";
        x.removeNoContainer = "removeAggregation visContext.getLayerContainer is null";
        x.removeNotFound = "removeAggregation aggregationInfo find is null";
        x.removeEnd = "removeAggregation end";
        x.removeAllStart = "removeAllAggregation call";
        x.destructorStart = "destructor call start";
        x.destructorEnd = "destructor call end";
        return x;
    }();
    return t;
}

const OverlayControllerRules& AggregationControllerTraits::rules() {
    static const OverlayControllerRules r = [] {
        OverlayControllerRules rules;
        // The other rules keep the defaults of OverlayControllerRules.
        rules.updateNoContainer = "updateAggregation visContext.getLayerContainer is null";
        return rules;
    }();
    return r;
}

// A map unit covers fewer metres away from the equator, by the cosine of the latitude. At 60
// degrees that is about 0.0746 metres, so a cell of 100 metres spans about 1340 units, against
// about 670 at the equator.
double AggregationControllerTraits::metresPerUnit(const Data* info) {
    double lat = 0;
    if (info->hasGeoReferencePoint) {
        lat = info->geoReferenceLat;
    } else {
        // The middle is taken in map units and then converted, as latitude does not run evenly
        // along them.
        const veldkit::vec2 mid{(info->bounds.minX + info->bounds.maxX) / 2,
                                (info->bounds.minY + info->bounds.maxY) / 2};
        lat = veldkit::CoordinateForMapPoint(mid).latitude;
    }
    // As every point's latitude: a reference of 90 or beyond would make cells endless or negative.
    if (std::isnan(lat) || lat < -kMaxLatitude) lat = -kMaxLatitude;
    if (lat > kMaxLatitude) lat = kMaxLatitude;
    // With the latitude held within 85.05 degrees the cosine stays at about 0.086 or more, so
    // configure divides by a positive number.
    return kMetresPerUnitAtEquator * std::cos(lat * kPi / 180.0);
}

void AggregationControllerTraits::configure(Layer* layer, Data* info) {
    veldkit::applyLayerOptions(*layer, info->layerOptions());
    layer->setColorRange(info->colorPoints.data(), info->colorPoints.size(), info->colors.data(),
                         info->colors.size());
    layer->setDraw3D(info->draw3D);
    layer->setShowRange(info->minIntensity, info->maxIntensity);
    layer->setRangeFlag(info->rangeFlag);
    layer->setAnimate(info->animate);
    layer->setAnimateTime(info->animateDuration);
    // The range is also set for a flat layer, so heights from an earlier 3D configuration do not
    // stay on it.
    if (info->draw3D)
        layer->setHeightRange(info->minHeight, info->maxHeight);
    else
        layer->setHeightRange(0, 0);
    const double mpu = metresPerUnit(info);
    // This vector must last through buildData, which gets a raw pointer into it.
    std::vector<veldkit::IAggregatable*> nodes = info->takeNodes();
    layer->buildData(nodes.data(), nodes.size(), info->size / mpu, info->gap / mpu);
}

void AggregationControllerTraits::prepare(Layer* layer, Data* info) {
    configure(layer, info);
    layer->setPendingLoadNotice(true);
}

void AggregationControllerTraits::update(Layer* layer, Data* info) {
    // A new cell shape needs a new bin; configure then fills and builds it.
    layer->setType(info->type);
    configure(layer, info);
    layer->setPendingLoadNotice(true);
}

}  // namespace orbmap
