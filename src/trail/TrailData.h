// The trail overlay's option record as script hands it in, and the time-stamped tracks it carries.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/Gradient.h"
#include "layer/LayerOptions.h"

namespace veldkit {

// One sample of a track: world position and time in the script's units.
struct TimeMapCoordinate {
    double x = 0, y = 0;
    int32_t time = 0;
};

class ITrailTable {
  public:
    virtual const TimeMapCoordinate* getTimeMapCoordinates() const = 0;
    virtual int32_t getLength() const = 0;
    virtual ~ITrailTable() = default;
};

class TrailNode : public ITrailTable {
  public:
    TrailNode() = default;
    explicit TrailNode(std::vector<TimeMapCoordinate> points) : points(std::move(points)) {}
    ~TrailNode() override = default;

    const TimeMapCoordinate* getTimeMapCoordinates() const override { return points.data(); }
    // Readers never make a track longer than int32 can count (see MapBridgeTrail).
    int32_t getLength() const override { return int32_t(points.size()); }

    std::vector<TimeMapCoordinate> points;
};

// What the bridge makes of one element of "notes".
class TrailCell : public TrailNode {
  public:
    using TrailNode::TrailNode;
    ~TrailCell() override = default;
};

// The manager's own copy of one track, in ascending time. Bisection needs the order, so a
// track that arrives unsorted is sorted here; samples of equal time keep their order.
class SingleTrailNode {
  public:
    explicit SingleTrailNode(const ITrailTable& cell);
    explicit SingleTrailNode(std::vector<TimeMapCoordinate> points);

    // By reference: the layer reads every track on every frame.
    const std::vector<TimeMapCoordinate>& getTimeMapCoordinates() const { return points; }
    // The times alone, for the bisections: a tenth of the memory to walk.
    const std::vector<int32_t>& getTimes() const { return times; }

  private:
    void sortByTime();
    std::vector<TimeMapCoordinate> points;
    std::vector<int32_t> times;
};

// Lives for one bridge call; the layer copies what it keeps. Starts zero-filled but for
// visible and pulseInterval; FillTrailDataParam supplies the defaults of the keys it reads.
struct TrailData {
    TrailData() = default;
    ~TrailData();
    TrailData(const TrailData&) = delete;
    TrailData& operator=(const TrailData&) = delete;
    LayerOptions layerOptions() const { return {visible, minZoom, maxZoom, level, zIndex, opacity}; }

    std::vector<TrailCell*> cells;
    uint64_t cellCount = 0;
    std::vector<int32_t> nodeIndexes;  // kept as read; nothing downstream uses it
    uint64_t nodeIndexCount = 0;
    int32_t type = 0;  // 0 one stretch per track, 1 pulses, anything else draws nothing
    int32_t level = 0;
    int32_t zIndex = 0;
    float opacity = 0;
    bool visible = true;
    int32_t minZoom = 0;
    int32_t maxZoom = 0;
    float width = 0;
    bool animate = false;
    int32_t highLightDuration = 0;
    int32_t animateStartTime = 0;
    int32_t animateEndTime = 0;
    float playRatio = 0;
    int32_t pulseInterval = 200;
    Gradient* gradient = nullptr;
};

}  // namespace veldkit
