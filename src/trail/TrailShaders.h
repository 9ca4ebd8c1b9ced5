// Shader texts of the trail layer: ribbons of constant screen width, coloured from head to tail.
#pragma once

#include "kit/ScreenLineShader.h"

namespace veldkit {
namespace trailshaders {

// Positions arrive relative to the frame's centre (subtracted in double on the processor);
// the view matrix adds the centre back. aPoint is the vertex's point (x, y and the place along
// the stretch in z), aNext the point after it; the index parity tells the side. The two
// vertices of a point sit across the segment towards the next point, the ribbon widened on
// screen (kit/ScreenLineShader.h).
inline const char* kVertex =
    "#version 300 es\n"
    "precision highp float;\n" VZ_SCREEN_LINE_VERTEX_GLSL
    "in vec3 aPoint;\n"
    "in vec2 aNext;\n"
    "uniform mat4 aViewMatrix;\n"
    "uniform mat4 aProjectionMatrix;\n"
    "uniform mat4 aScaleMatrix;\n"
    "out float outColorRatio;\n"
    "void main() {\n"
    "    vec4 here = vec4(aPoint.x, -aPoint.y, 0.0, 1.0);\n"
    "    vec4 next = vec4(aNext.x, -aNext.y, 0.0, 1.0);\n"
    "    vec4 pos1 = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * here));\n"
    "    vec4 pos2 = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * next));\n"
    "    gl_Position = screenLineVertex(pos1, pos2, (gl_VertexID & 1) == 0 ? 1.0 : -1.0);\n"
    "    outColorRatio = aPoint.z;\n"
    "}\n";

inline const char* kFragment =
    "#version 300 es\n"
    "precision highp float;\n" VZ_SCREEN_LINE_FRAGMENT_GLSL
    "in float outColorRatio;\n"
    "uniform sampler2D colorTable;\n"
    "uniform float opacity;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec4 objColor = texture(colorTable, vec2(outColorRatio, 1.0));\n"
    "    fragColor = vec4(objColor.rgb, objColor.a * opacity * lineCoverage());\n"
    "}\n";

}  // namespace trailshaders
}  // namespace veldkit
