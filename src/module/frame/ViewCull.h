// Whether something inside a world-unit box can show in a frame: the box against the frame's
// view volume, widened by what a layer draws beyond its points on screen.
#pragma once

#include "kit/VisTypes.h"
#include "module/frame/MapStatus.h"

namespace veldkit {

class ViewCull {
  public:
    // margin: normalised device units by which drawing reaches past the points (a ribbon's
    // half width, say); the view is widened by it on every side.
    ViewCull(const MapStatus& status, double margin);

    // False only when the whole box lies beyond one side of the view, so nothing drawn from
    // points inside it can reach the screen; true for a box partly in view.
    bool mayShow(const vec3& min, const vec3& max) const;

  private:
    double m[16];  // projection times view, column-major
    double centerX, centerY;
    double margin;
};

}  // namespace veldkit
