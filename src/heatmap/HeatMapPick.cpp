// Picking of a heat surface: the blurred intensity the last frame coloured, read back at the
// three surface vertices around the pixel and interpolated across their triangle the way the
// rasteriser interpolates it (in screen space, corrected for perspective).
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "heatmap/HeatMapLayer.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"
#include "layer/LayerPick.h"

namespace veldkit {

namespace {

// Pack state a read-back uses, put back afterwards: the state scope covers unpacking only.

// The linear filter's sample of the red channel at texture coordinate (u, v).
double sampleRed(double u, double v, int w, int h) {
    const double tx = u * w - 0.5, ty = v * h - 0.5;
    const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
    const double fx = tx - x0, fy = ty - y0;
    unsigned char px[4][4] = {};
    const int xs[2] = {std::min(std::max(x0, 0), w - 1), std::min(std::max(x0 + 1, 0), w - 1)};
    const int ys[2] = {std::min(std::max(y0, 0), h - 1), std::min(std::max(y0 + 1, 0), h - 1)};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) glReadPixels(xs[i], ys[j], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[j * 2 + i]);
    const double r00 = px[0][0] / 255.0, r10 = px[1][0] / 255.0, r01 = px[2][0] / 255.0, r11 = px[3][0] / 255.0;
    return (r00 * (1 - fx) + r10 * fx) * (1 - fy) + (r01 * (1 - fx) + r11 * fx) * fy;
}

}  // namespace

bool HeatMapLayer::pick(const PickQuery& query, PickCollector& out) {
    const Target& t = blur.target[1];
    if (!manager || !shown || !t.framebuffer.get() || t.width <= 0 || t.height <= 0) return false;
    const int W = manager->getScreenWidth(), H = manager->getScreenHeight();
    if (W <= 0 || H <= 0 || !(manager->getOpacity() > 0)) return false;
    if (query.x < 0 || query.y < 0 || query.x >= W || query.y >= H) return false;
    // As the surface pass maps a screen place into the weights it reads.
    double h[3];
    shownToTarget.apply(2.0 * query.x / W - 1.0, 1.0 - 2.0 * query.y / H, h);
    if (!(h[2] > 0)) return false;
    double value = 0;
    {
        GLStateScope scope;
        PlainPackScope pack;
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer.get());
        value = sampleRed(h[0] / h[2], h[1] / h[2], t.width, t.height);
    }
    const double intensity = std::min(value * double(shownGain), 1.0);

    const Gradient* gradient = manager->getGradient();
    if (!gradient || !gradient->colorMap || gradient->colorMapSize <= 0) return false;
    const int size = gradient->colorMapSize;
    const int cell = std::min(std::max(int(intensity * size), 0), size - 1);
    if (gradient->colorMap[(size_t(cell) * size_t(size) + size_t(cell)) * 4 + 3] == 0) return false;
    PickHit hit;
    hit.layer = this;
    hit.kind = PickKind::Heat;
    hit.value = intensity;
    query.groundPoint(query.x, query.y, hit.world);
    out.add(hit);
    return true;
}

}  // namespace veldkit
