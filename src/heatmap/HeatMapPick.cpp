// Picking of a heat surface: the blurred intensity the last frame coloured, read back at the
// three surface vertices around the pixel and interpolated across their triangle the way the
// rasteriser interpolates it (in screen space, corrected for perspective).
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "heatmap/HeatMapLayer.h"
#include "kit/GLStateScope.h"
#include "layer/LayerPick.h"

namespace veldkit {

namespace {

// Pack state a read-back uses, put back afterwards: the state scope covers unpacking only.
class PackState {
  public:
    PackState() {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    ~PackState() {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(buffer));
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    PackState(const PackState&) = delete;
    PackState& operator=(const PackState&) = delete;

  private:
    GLint buffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
};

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
    if (!manager || !t.framebuffer.get() || t.width <= 0 || t.height <= 0) return false;
    const int W = manager->getScreenWidth(), H = manager->getScreenHeight();
    const int g = manager->getGridCell();
    if (W != t.width || H != t.height || g <= 0 || !(manager->getOpacity() > 0)) return false;
    if (query.x < 0 || query.y < 0 || query.x >= W || query.y >= H) return false;
    const int nx = (W + g - 1) / g, ny = (H + g - 1) / g;
    const double cw = double(W) / nx, ch = double(H) / ny;  // a cell's size on screen
    const int i = std::min(int(query.x / cw), nx - 1), j = std::min(int(query.y / ch), ny - 1);
    const double fx = query.x / cw - i, fy = query.y / ch - j;
    // The corners of the cell's triangle holding the point: (a, a+nx+1, a+1) or (a+nx+1, a+nx+2, a+1).
    int ci[3][2];
    double wts[3];
    if (fx + fy <= 1) {
        ci[0][0] = i, ci[0][1] = j, ci[1][0] = i, ci[1][1] = j + 1, ci[2][0] = i + 1, ci[2][1] = j;
        wts[0] = 1 - fx - fy, wts[1] = fy, wts[2] = fx;
    } else {
        ci[0][0] = i, ci[0][1] = j + 1, ci[1][0] = i + 1, ci[1][1] = j + 1, ci[2][0] = i + 1, ci[2][1] = j;
        wts[0] = 1 - fx, wts[1] = fx + fy - 1, wts[2] = 1 - fy;
    }
    double sum = 0, norm = 0;
    {
        GLStateScope scope;
        PackState pack;
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer.get());
        for (int k = 0; k < 3; ++k) {
            const double sx = ci[k][0] * cw, sy = ci[k][1] * ch;
            // Perspective-correct: the weights go over the vertices' clip w.
            double w = 1;
            vec2 p;
            if (query.groundPoint(sx, sy, p)) {
                double c[4];
                query.clip(p.x - query.status.center.x, -(p.y - query.status.center.y), 0, c);
                if (c[3] > 0) w = c[3];
            }
            const double value = sampleRed(double(ci[k][0]) / nx, 1.0 - double(ci[k][1]) / ny, W, H);
            sum += wts[k] / w * value;
            norm += wts[k] / w;
        }
    }
    const double intensity = norm > 0 ? sum / norm : 0;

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
