// What the map component (the host module, C++ tests, benchmarks) uses to drive the
// engine stand-in: maps, camera, basemap, frames, pixels and logs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/MapEngine.h"

namespace mapengine {

struct MapOptions {
    int width = 800;
    int height = 600;
    float density = 1.0f;
    double lat = 0.0;
    double lng = 0.0;
    double zoom = 3.0;
    double rotate = 0.0;  // degrees clockwise
    double tilt = 0.0;    // degrees from straight down
};

struct CameraUpdate {
    bool hasLat = false, hasLng = false, hasZoom = false, hasRotate = false, hasTilt = false;
    double lat = 0, lng = 0, zoom = 0, rotate = 0, tilt = 0;
    // The centre in world units, applied after lat/lng; clamped to the world square.
    bool hasCenterX = false, hasCenterY = false;
    double centerX = 0, centerY = 0;
};

struct CameraState {
    double lat, lng, zoom, rotate, tilt;
    double centerX, centerY;  // world units
    double unitsPerPixel;
};

struct Basemap {
    uint32_t background = 0xFFDFE6EE;
    uint32_t lineColor = 0xFF8899AA;
    uint32_t landColor = 0;       // 0: land is not filled
    uint32_t graticuleColor = 0;  // 0: derived from the line colour
    bool graticule = true;
    // Each line a flat list lng, lat, lng, lat, ...; closed rings are filled as land.
    std::vector<std::vector<double>> lines;
};

struct FrameResult {
    bool drawn = false;         // some render callback returned true
    bool needsDisplay = false;  // a further frame was requested during the frame
    // GL errors raised during the frame: where (0 for the basemap and frame set-up, else the
    // draw phase whose callback raised it) and the glGetError code.
    std::vector<std::pair<int, unsigned>> glErrors;
};

struct Matrices {
    float projection[16];
    double view[16];
    float unitsPerPixel;
};

struct LogLine {
    std::string level;  // "debug" or "info"
    std::string tag;
    std::string text;
};

// Makes the process's headless GL ES 3 context current (created on first call).
// Returns false when no context could be made.
bool ensureGLContext();

int64_t createMap(const MapOptions& options);  // 0 on failure
bool destroyMap(int64_t id);
bool loseMap(int64_t id);  // the engine forgets the map; the map still draws
bool hasMap(int64_t id);

bool setCamera(int64_t id, const CameraUpdate& update);
CameraState getCamera(int64_t id);
bool setBasemap(int64_t id, const Basemap& basemap);

// The matrices the render callbacks receive for the current camera.
bool getMatrices(int64_t id, Matrices* out);
// Binds the map's framebuffer and viewport (as before each draw phase).
bool bindMapFramebuffer(int64_t id);
unsigned getMapFramebuffer(int64_t id);

FrameResult renderFrame(int64_t id);
bool isDisplayRequested(int64_t id);
// RGBA, top row first.
bool readPixels(int64_t id, int* width, int* height, std::vector<uint8_t>* rgba);
bool writePNG(int64_t id, const std::string& path);
bool writePNGFile(const std::string& path, int width, int height, const uint8_t* rgba);

MapVector2f worldToScreen(int64_t id, double x, double y);
MapVector2d screenToWorld(int64_t id, double x, double y);

void setLogLevel(const std::string& level);  // "debug", "info" or "off"
std::vector<LogLine> takeLogs();
// Also echo log lines to stderr (off by default).
void setLogEcho(bool echo);

// Script pixel maps: the host keeps them; the native handle is found from the script object.
struct PixelMapData {
    uint32_t width = 0, height = 0, rowStride = 0;
    int32_t format = 3;
    std::vector<uint8_t> bytes;
};

}  // namespace mapengine
