// The non-GL half of a trail overlay: settings and tracks, the stretch of every track at a
// clock value, and the ribbons built from those stretches. Nothing is kept between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kit/Gradient.h"
#include "kit/VisTypes.h"
#include "trail/TrailData.h"

namespace veldkit {

enum TrailType : int32_t {
    TRAIL_SINGLE = 0,
    TRAIL_PULSE = 1,
};

// One ribbon vertex: position, the next position along the stretch, the place along the
// stretch (0 head, 1 tail) and the side (0 or 2).
struct vec6f {
    float x = 0, y = 0;
    float nextX = 0, nextY = 0;
    float colorRatio = 0;
    float isUp = 0;
};
static_assert(sizeof(vec6f) == 24, "vec6f is uploaded as six tightly packed floats");

using TrailStretch = std::vector<vec2>;

// The stretches of one frame, flat: stretch k is points[starts[k]] .. points[starts[k + 1] - 1].
// The layer reuses one from frame to frame instead of allocating a list per track.
struct TrailStretches {
    std::vector<vec2> points;
    std::vector<uint32_t> starts{0};

    size_t count() const { return starts.size() - 1; }
    void clear() {
        points.clear();
        starts.assign(1, 0);
    }
};

// What a frame uploads per ribbon vertex: the position relative to the origin and the place
// along the stretch (0 head, 1 tail). Each point gives two equal records, the side following
// from the vertex number's parity, and every stretch is followed by two records of the point
// its end looks towards, so a vertex finds its next point two records on: half the bytes of
// the vec6f pairs.
struct TrailRibbonPoint {
    float x = 0, y = 0;
    float colorRatio = 0;
};
static_assert(sizeof(TrailRibbonPoint) == 12, "ribbon vertices are uploaded as three tightly packed floats");

struct TrailGeometry {
    std::vector<TrailRibbonPoint> points;
    // Triangles (k, k+1, k+2) over each stretch's records.
    std::vector<uint32_t> indices;

    void clear() {
        points.clear();
        indices.clear();
    }
    // The same ribbons as vec6f pairs and the same triangles over them.
    std::pair<std::vector<vec6f>, std::vector<uint32_t>> expand() const;
};

// World-unit box round every sample of one track.
struct TrackExtent {
    vec2 min, max;
};

class TrailManager {
  public:
    // Pulses per frame beyond this are dropped: each one costs a full pass over every track.
    static constexpr int64_t kMaxPulses = 64;

    TrailManager();
    virtual ~TrailManager();
    virtual void setOpacity(float o) { opacity = o; }
    TrailManager(const TrailManager&) = delete;
    // What a trail without "colors" is drawn with; owned by the caller.
    static Gradient* createDefaultGradient();
    TrailManager& operator=(const TrailManager&) = delete;

    void setType(TrailType t) { type = t; }
    void setPulseInterval(int32_t i) { pulseInterval = i; }
    void setWidth(float w) { lineWidth = w; }
    void setAnimate(bool a) { animate = a; }
    void setHighLightDuration(int32_t d) { highLightDuration = d; }
    void setAnimateStartTime(int32_t t) { animateStartTime = t; }
    void setAnimateEndTime(int32_t t) { animateEndTime = t; }
    void setAnimateRatio(float r) { animateRatio = r; }
    // Takes ownership; the one held before is deleted.
    void setGradient(Gradient* g);
    // Takes over the pointers (the ones held before are deleted) and leaves the argument empty.
    void setData(std::vector<SingleTrailNode*>& data);

    TrailType getType() const { return type; }
    int32_t getPulseInterval() const { return pulseInterval; }
    float getLineWidth() const { return lineWidth; }
    float getOpacity() const { return opacity; }
    bool isAnimate() const { return animate; }
    int32_t getHighLightDuration() const { return highLightDuration; }
    int32_t getAnimateStartTime() const { return animateStartTime; }
    int32_t getAnimateEndTime() const { return animateEndTime; }
    float getAnimateRatio() const { return animateRatio; }
    int32_t getScreenWidth() const { return screenWidth; }
    int32_t getScreenHeight() const { return screenHeight; }
    const Gradient* getGradient() const { return gradient; }
    bool isGradientChanged() const { return gradientChanged; }
    void clearGradientChanged() { gradientChanged = false; }
    const std::vector<SingleTrailNode*>& getData() const { return nodes; }

    // end - start + highlight, in 64 bits: the int32 settings can span nearly 2^33.
    int64_t getPeriod() const;
    // Into [0, period) when the period is positive, so a clock running backwards plays the
    // window backwards; unchanged otherwise.
    int64_t reduceClock(int64_t clock) const;
    // period / pulseInterval, uncapped; 0 when the interval is not positive.
    int64_t pulseCount() const;
    // clock, clock + interval, ... for min(pulseCount(), kMaxPulses) pulses, each reduced.
    std::vector<int64_t> pulseClocks(int64_t clock) const;

    std::vector<TrailStretch> generateCalculatedTrailNodes(const std::vector<SingleTrailNode*>& data,
                                                           int64_t clock) const;
    std::vector<std::vector<TrailStretch>> generateCalculatedTrailPulseNodes(
        const std::vector<SingleTrailNode*>& data, const std::vector<int64_t>& clocks) const;
    // origin is subtracted in double before positions are narrowed to float.
    std::pair<std::vector<vec6f>, std::vector<uint32_t>> generateDrawVertex(
        const std::vector<TrailStretch>& stretches, vec2 origin = {}) const;
    std::pair<std::vector<vec6f>, std::vector<uint32_t>> generateDrawPulseVertex(
        const std::vector<std::vector<TrailStretch>>& pulses, vec2 origin = {}) const;

    // The same without a list per track: the stretch of every track with two or more samples
    // is appended to out, in track order.
    void cutStretches(const std::vector<SingleTrailNode*>& data, int64_t clock, TrailStretches& out) const;
    // Appends the ribbons of every stretch of two or more points distinct in float.
    static void appendDrawVertex(const TrailStretches& stretches, vec2 origin, TrailGeometry& out);
    // What a frame needs, in one pass over the manager's own tracks: the ribbons of every
    // stretch at clock, relative to origin, appended to out with no list of stretches between.
    // shown, when given, has one entry per track of two or more samples (see getTrackExtents):
    // tracks whose entry is 0 are left out.
    void appendFrame(int64_t clock, vec2 origin, TrailGeometry& out,
                     const std::vector<uint8_t>* shown = nullptr) const;
    // One box per track of two or more samples, in track order.
    const std::vector<TrackExtent>& getTrackExtents() const { return trackExtents; }

  private:
    // Sink: begin(), add(vec2) from head to tail, end(); point(i) gives sample i's position.
    template <class Point, class Sink>
    void cutOne(const int32_t* times, size_t n, const Point& point, int64_t t, Sink& sink) const;

    Gradient* gradient = nullptr;
    bool gradientChanged = false;
    int32_t screenWidth = 1024;
    int32_t screenHeight = 1024;
    int32_t animateStartTime = 0;
    int32_t animateEndTime = 1000;
    int32_t highLightDuration = 500;
    float animateRatio = 1.0f;
    bool animate = false;
    int32_t pulseInterval = 200;
    TrailType type = TRAIL_SINGLE;
    float lineWidth = 10.0f;
    std::vector<SingleTrailNode*> nodes;
    float opacity = 1.0f;

    // The tracks of two or more samples laid end to end, so that a frame walks memory in order
    // instead of visiting every node: track k is [trackStart[k], trackStart[k + 1]).
    std::vector<int32_t> packedTimes;
    std::vector<vec2> packedPoints;
    std::vector<size_t> trackStart{0};
    std::vector<TrackExtent> trackExtents;
};

}  // namespace veldkit
