// An aggregation overlay's options as script hands them in, for one bridge call.
#pragma once

#include <cstdint>
#include <vector>

#include "aggregation/AggregationTypes.h"
#include "kit/VisTypes.h"
#include "layer/LayerOptions.h"

namespace orbmap {

class OverlayListener;

struct AggregationBridgeOverlayInfo {
    AggregationBridgeOverlayInfo() = default;
    // Nodes still here were never handed to a layer (a refused call): they are freed with the record.
    ~AggregationBridgeOverlayInfo() { freeNodes(); }
    AggregationBridgeOverlayInfo(const AggregationBridgeOverlayInfo&) = delete;
    AggregationBridgeOverlayInfo& operator=(const AggregationBridgeOverlayInfo&) = delete;
    veldkit::LayerOptions layerOptions() const {
        return {visibility, minZoom, maxZoom, level, zIndex, opacity};
    }

    void freeNodes() {
        for (veldkit::IAggregatable* n : nodes) delete n;
        nodes.clear();
        nodeCount = 0;
    }
    // The layer's cells own the nodes from here on.
    std::vector<veldkit::IAggregatable*> takeNodes() {
        std::vector<veldkit::IAggregatable*> out;
        out.swap(nodes);
        nodeCount = 0;
        return out;
    }

    veldkit::AggregationType type = veldkit::AGGREGATION_HEXAGON;
    std::vector<veldkit::IAggregatable*> nodes;
    uint64_t nodeCount = 0;
    double size = 0;  // inner radius of a cell, metres
    double gap = 0;   // metres added to the radius for the grid spacing
    float opacity = 0;
    bool visibility = false;
    int32_t minZoom = 0;
    int32_t maxZoom = 0;
    int32_t level = 0;  // draw phase
    int32_t zIndex = 0;
    std::vector<int32_t> colors;  // ARGB
    uint64_t colorCount = 0;
    std::vector<double> colorPoints;
    uint64_t colorPointCount = 0;
    bool draw3D = false;
    double minIntensity = 0;
    double maxIntensity = 0;
    double minHeight = 0;
    double maxHeight = 0;
    bool rangeFlag = false;
    bool animate = false;
    int32_t animateDuration = 0;
    bool hasGeoReferencePoint = false;
    double geoReferenceLat = 0;
    double geoReferenceLng = 0;                // logged, not used further
    veldkit::MapBounds bounds;                 // of all node coordinates
    OverlayListener* listener = nullptr;  // the add call's; null for an update
};

}  // namespace orbmap
