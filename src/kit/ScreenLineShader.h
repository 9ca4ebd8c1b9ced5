// GLSL shared by the ribbons of constant screen width (arcs, their highlight, trails): the
// vertex side widens a centre line in pixels, the fragment side softens the two edges.
#pragma once

#include <cmath>

namespace veldkit {
// A ribbon of this width is drawn at all.
inline bool hasLineWidth(float width) { return std::isfinite(width) && width != 0.0f; }
}  // namespace veldkit

// "width" is the line width in normalised device units measured along the vertical axis (its
// sign does not matter), so
// that width · viewportSize.y / 2 is the width in pixels at every angle of the line: the map's
// height decides it, not its width. However thin it asks for, a line is at least one pixel
// wide, and the ribbon reaches one pixel further on each side, where the edge fades out; a
// ribbon only as wide as the line would miss pixel centres and break into dashes.
// screenLineVertex(pos1, pos2, side) gives the clip position of the vertex at pos1 (clip
// space) on side +1 or -1 of the segment towards pos2; a segment that projects to a point has
// no side and its vertices stay on the line.
#define VZ_SCREEN_LINE_VERTEX_GLSL                                       \
    "uniform float width;\n"                                             \
    "uniform vec2 viewportSize;\n"                                       \
    "out float lineAcross;\n"                                            \
    "out float lineHalfWidth;\n"                                         \
    "vec4 screenLineVertex(vec4 pos1, vec4 pos2, float side) {\n"        \
    "    vec3 a = pos1.xyz / pos1.w;\n"                                  \
    "    vec3 b = pos2.xyz / pos2.w;\n"                                  \
    "    vec2 halfSize = viewportSize * 0.5;\n"                          \
    "    vec2 d = (b.xy - a.xy) * halfSize;\n"                           \
    "    float len = length(d);\n"                                       \
    "    vec2 normal = len > 0.0 ? vec2(d.y, -d.x) / len : vec2(0.0);\n" \
    "    lineHalfWidth = max(abs(width) * halfSize.y, 1.0) * 0.5;\n"     \
    "    float reach = lineHalfWidth + 1.0;\n"                           \
    "    lineAcross = side * reach;\n"                                   \
    "    vec2 shifted = a.xy + side * normal * reach / halfSize;\n"      \
    "    return vec4(shifted, a.z, 1.0) * pos1.w;\n"                     \
    "}\n"

// lineCoverage(): how much of the pixel the line covers across its width, 0 to 1.
#define VZ_SCREEN_LINE_FRAGMENT_GLSL                                       \
    "in float lineAcross;\n"                                               \
    "in float lineHalfWidth;\n"                                            \
    "float lineCoverage() {\n"                                             \
    "    return clamp(lineHalfWidth + 0.5 - abs(lineAcross), 0.0, 1.0);\n" \
    "}\n"
