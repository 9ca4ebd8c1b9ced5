#include "module/frame/ViewCull.h"

#include <cmath>

namespace veldkit {

namespace {
// Not a number or below 0 widens nothing.
double reachOf(double margin) { return margin > 0 ? margin : 0.0; }
}  // namespace

ViewCull::ViewCull(const MapStatus& status, double margin)
    : centerX(status.center.x), centerY(status.center.y), margin(reachOf(margin)) {
    const float* p = status.projectionMatrix;
    const float* v = status.viewMatrix;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(p[k * 4 + r]) * double(v[c * 4 + k]);
            m[c * 4 + r] = sum;
        }
}

bool ViewCull::mayShow(const vec3& lo, const vec3& hi) const {
    // Drawing widened by up to the margin m on screen moves a point's clip x by m |w|, so that
    // nothing drawn from a point lies beyond the right side when x - w > m |w|, and likewise for
    // the other sides. That bound is concave in the point, so it holds over the whole box when it
    // holds at the eight corners, behind the eye as well as in front. Near and far do not move
    // with the widening.
    int left = 0, right = 0, bottom = 0, top = 0, nearSide = 0, farSide = 0;
    for (int k = 0; k < 8; ++k) {
        // The view matrix takes (x - centre x, -(y - centre y), z).
        const double x = ((k & 1) ? hi.x : lo.x) - centerX;
        const double y = -(((k & 2) ? hi.y : lo.y) - centerY);
        const double z = (k & 4) ? hi.z : lo.z;
        const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const double cz = m[2] * x + m[6] * y + m[10] * z + m[14];
        const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        const double reach = margin * std::fabs(cw);
        left += -cx - cw > reach;
        right += cx - cw > reach;
        bottom += -cy - cw > reach;
        top += cy - cw > reach;
        nearSide += cz < -cw;
        farSide += cz > cw;
    }
    return !(left == 8 || right == 8 || bottom == 8 || top == 8 || nearSide == 8 || farSide == 8);
}

}  // namespace veldkit
