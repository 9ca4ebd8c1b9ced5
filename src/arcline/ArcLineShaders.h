// Shader texts of the arc-line layer: coloured ribbons, and the travelling highlight drawn
// from the same ribbons.
#pragma once

#include "kit/ScreenLineShader.h"

namespace veldkit {
namespace arcshaders {

// Positions arrive as the float nearest to the world value plus the remainder; each part has
// the frame's centre (split the same way) taken off separately, so the difference stays exact
// at 2^28 world units. The ribbon is widened on screen (kit/ScreenLineShader.h), so its width
// does not change with the zoom.
#define VZ_ARC_RIBBON_VERTEX                                                                  \
    "in vec2 aPositionHigh;\n"                                                                \
    "in vec3 aPositionLow;\n" /* low x, low y, height */                                      \
    "in vec3 aNextOffset;\n"                                                                  \
    "in vec4 aColor;\n"                                                                       \
    "in float isUp;\n"                                                                        \
    "uniform mat4 aViewMatrix;\n"                                                             \
    "uniform mat4 aProjectionMatrix;\n"                                                       \
    "uniform mat4 aScaleMatrix;\n"                                                            \
    "uniform vec2 centerHigh;\n"                                                              \
    "uniform vec2 centerLow;\n" VZ_SCREEN_LINE_VERTEX_GLSL                                    \
    "vec4 ribbonPosition() {\n"                                                               \
    "    vec2 rel = (aPositionHigh - centerHigh) + (aPositionLow.xy - centerLow);\n"          \
    "    vec3 here = vec3(rel.x, -rel.y, aPositionLow.z);\n"                                  \
    "    vec3 next = vec3(rel.x + aNextOffset.x, -(rel.y + aNextOffset.y), aPositionLow.z + " \
    "aNextOffset.z);\n"                                                                       \
    "    mat4 m = aProjectionMatrix * aViewMatrix * aScaleMatrix;\n"                          \
    "    vec4 pos1 = m * vec4(here, 1.0);\n"                                                  \
    "    vec4 pos2 = m * vec4(next, 1.0);\n"                                                  \
    "    return screenLineVertex(pos1, pos2, isUp == 0.0 ? 1.0 : -1.0);\n"                    \
    "}\n"

constexpr const char* kLineVertex =
    "#version 300 es\n"
    "precision highp float;\n" VZ_ARC_RIBBON_VERTEX
    "out vec4 color;\n"
    "void main() {\n"
    "    gl_Position = ribbonPosition();\n"
    "    color = aColor;\n"
    "}\n";

constexpr const char* kLineFragment =
    "#version 300 es\n"
    "precision highp float;\n" VZ_SCREEN_LINE_FRAGMENT_GLSL
    "in vec4 color;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(color.rgb, color.a * lineCoverage()); }\n";

// The highlight of frame f covers, on every arc, the points c - 1 down to c - tail, with
// c = ceil(f * speed); point c - j fades linearly from the head (j = 1) to nothing at
// j = tail. A quad belongs to it when both its points do. Triangles take their flat values
// from their last vertex, which is always one of the quad's far point, so that point decides
// for the whole quad; vertices outside the highlight are moved out of view.
constexpr const char* kHighlightVertex =
    "#version 300 es\n"
    "precision highp float;\n" VZ_ARC_RIBBON_VERTEX
    "in vec3 aHighlight;\n" /* point number, speed, tail */
    "uniform float frame;\n"
    "uniform vec4 highlightColor;\n"
    "out vec4 color;\n"
    "flat out float shown;\n"
    "void main() {\n"
    "    float tail = aHighlight.z;\n"
    "    float j = ceil(frame * aHighlight.y) - aHighlight.x;\n"
    "    bool inside = j >= 1.0 && j <= tail;\n"
    "    shown = (inside && j + 1.0 <= tail) ? 1.0 : 0.0;\n"
    "    color = vec4(highlightColor.rgb, highlightColor.a / tail * (tail - j));\n"
    "    gl_Position = inside ? ribbonPosition() : vec4(2.0, 2.0, 2.0, 1.0);\n"
    "}\n";

constexpr const char* kHighlightFragment =
    "#version 300 es\n"
    "precision highp float;\n" VZ_SCREEN_LINE_FRAGMENT_GLSL
    "in vec4 color;\n"
    "flat in float shown;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    if (shown < 0.5) discard;\n"
    "    fragColor = vec4(color.rgb, color.a * lineCoverage());\n"
    "}\n";

#undef VZ_ARC_RIBBON_VERTEX

}  // namespace arcshaders
}  // namespace veldkit
