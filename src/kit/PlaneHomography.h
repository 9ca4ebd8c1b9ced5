// Projective maps of the map plane (z = 0 in the view matrix's centre-relative units) to and
// from the screen, in double precision: a camera's plane-to-clip homography and their products.
#pragma once

namespace veldkit {

// Column-major 3x3, as glUniformMatrix3fv takes it: m[col * 3 + row].
struct Mat3d {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static Mat3d scale(double sx, double sy);
    static Mat3d translate(double tx, double ty);
    Mat3d operator*(const Mat3d& o) const;
    // False (out untouched) when the matrix has no inverse.
    bool invert(Mat3d& out) const;
    // (x, y, 1) mapped: out = (X, Y, W), not divided.
    void apply(double x, double y, double out[3]) const;
    void toFloat(float out[9]) const;
};

// The plane point (px, py, 0, 1) to clip (x, y, w) under projection * view (both column-major
// float 4x4): rows x, y, w and columns x, y, w of the product.
Mat3d planeToClip(const float* view, const float* projection);

// Window pixels (x, y, 1) of a viewport to its normalised device coordinates.
Mat3d windowToNdc(double x, double y, double width, double height);

// The largest side, in pixels of a width x height viewport, of the screen box of a square of
// half side `half` (plane units) centred where a corner of the screen meets the plane: a plane's
// image is largest where it is nearest, at a corner. Infinity when a corner shows no plane.
double largestSquareImage(const Mat3d& toClip, double width, double height, double half);

}  // namespace veldkit
