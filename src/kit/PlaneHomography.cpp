/*
 * Reduces a camera's 4x4 matrices to a 3x3 map from the plane to clip space and measures with it.
 * largestSquareImage inverts that map to find where the screen's corners meet the plane, then
 * sends squares around those points forward again. Points stay undivided (X, Y, W), so that the
 * sign of W can be checked before dividing.
 */
#include "kit/PlaneHomography.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldkit {

Mat3d Mat3d::scale(double sx, double sy) {
    Mat3d r;
    r.m[0] = sx;
    r.m[4] = sy;
    return r;
}

Mat3d Mat3d::translate(double tx, double ty) {
    Mat3d r;
    r.m[6] = tx;
    r.m[7] = ty;
    return r;
}

Mat3d Mat3d::operator*(const Mat3d& o) const {
    Mat3d r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += m[k * 3 + row] * o.m[c * 3 + k];
            r.m[c * 3 + row] = s;
        }
    return r;
}

// Transposed cofactors over the determinant. All inputs are copied and rows[] is filled before out
// is written, so out may be this matrix itself.
bool Mat3d::invert(Mat3d& out) const {
    const double a = m[0], b = m[3], c = m[6];
    const double d = m[1], e = m[4], f = m[7];
    const double g = m[2], h = m[5], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    // A NaN or infinite entry makes det non-finite and is refused here too.
    if (!std::isfinite(det) || det == 0) return false;
    const double s = 1.0 / det;
    const double rows[9] = {A, -(b * i - c * h), b * f - c * e,
                            B, a * i - c * g, -(a * f - c * d),
                            C, -(a * h - b * g), a * e - b * d};
    // rows[] holds the inverse row by row; store it column-major.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) out.m[col * 3 + r] = rows[r * 3 + col] * s;
    return true;
}

void Mat3d::apply(double x, double y, double out[3]) const {
    for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[3 + r] * y + m[6 + r];
}

void Mat3d::toFloat(float out[9]) const {
    for (int k = 0; k < 9; ++k) out[k] = float(m[k]);
}

Mat3d planeToClip(const float* view, const float* projection) {
    double pv[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(projection[k * 4 + r]) * double(view[c * 4 + k]);
            pv[c * 4 + r] = s;
        }
    // With z = 0 on the plane, column 2 adds nothing; row 2 is clip depth, which a screen position
    // does not need.
    static const int pick[3] = {0, 1, 3};
    Mat3d g;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) g.m[c * 3 + r] = pv[pick[c] * 4 + pick[r]];
    return g;
}

// (x, y) is the viewport's origin: with x = 10 and width = 200, pixel 110 gives 2 * 100 / 200 - 1
// = 0, the middle.
Mat3d windowToNdc(double x, double y, double width, double height) {
    return Mat3d::translate(-1.0 - 2.0 * x / width, -1.0 - 2.0 * y / height) * Mat3d::scale(2.0 / width, 2.0 / height);
}

double largestSquareImage(const Mat3d& toClip, double width, double height, double half) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    Mat3d toPlane;
    if (!toClip.invert(toPlane)) return kNone;
    double largest = 0;
    for (const double nx : {-1.0, 1.0})
        for (const double ny : {-1.0, 1.0}) {
            double p[3];
            toPlane.apply(nx, ny, p);
            // p[2] is the reciprocal of clip w at the plane point, so it must be positive for a
            // point in front of the camera; the negated test refuses NaN as well.
            if (!(p[2] > 0)) return kNone;
            double lo[2] = {kNone, kNone}, hi[2] = {-kNone, -kNone};
            for (const double dx : {-half, half})
                for (const double dy : {-half, half}) {
                    double q[3];
                    toClip.apply(p[0] / p[2] + dx, p[1] / p[2] + dy, q);
                    if (!(q[2] > 0)) return kNone;
                    // NDC is 2 wide, hence the 0.5: a span of 0.1 on 1000 pixels is 50. The offset
                    // is left out since only differences count.
                    const double px[2] = {q[0] / q[2] * 0.5 * width, q[1] / q[2] * 0.5 * height};
                    for (int k = 0; k < 2; ++k) {
                        lo[k] = std::min(lo[k], px[k]);
                        hi[k] = std::max(hi[k], px[k]);
                    }
                }
            largest = std::max({largest, hi[0] - lo[0], hi[1] - lo[1]});
        }
    return std::isfinite(largest) ? largest : kNone;
}

}  // namespace veldkit
