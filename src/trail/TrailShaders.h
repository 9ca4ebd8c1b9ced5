// Shader texts of the trail layer: ribbons of constant screen width, coloured from head to tail.
#pragma once

namespace veldkit {
namespace trailshaders {

// Positions arrive relative to the frame's centre (subtracted in double on the processor);
// the view matrix adds the centre back. aPoint is the vertex's point (x, y and the place along
// the stretch in z), aNext the point after it; the index parity tells the side. The two
// vertices of a point sit "width" apart in device units, across the segment towards the next
// point.
inline const char* kVertex = R"(#version 300 es
precision highp float;
in vec3 aPoint;
in vec2 aNext;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform float width;
out float outColorRatio;
void main() {
    vec4 pos1 = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * vec4(aPoint.x, -aPoint.y, 0.0, 1.0)));
    vec4 pos2 = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * vec4(aNext.x, -aNext.y, 0.0, 1.0)));
    vec3 p1 = pos1.xyz / pos1.w;
    vec3 p2 = pos2.xyz / pos2.w;
    vec3 across = cross(p2 - p1, vec3(0.0, 0.0, 1.0));
    // A segment that projects to a point has no side: its vertices stay on the line.
    float len = length(across);
    vec3 side = len > 0.0 ? across / len : vec3(0.0);
    vec3 offset = side * (width / 2.0);
    gl_Position = vec4((gl_VertexID & 1) == 0 ? p1 + offset : p1 - offset, 1.0) * pos1.w;
    outColorRatio = aPoint.z;
}
)";

inline const char* kFragment = R"(#version 300 es
precision highp float;
in float outColorRatio;
uniform sampler2D colorTable;
uniform float opacity;
out vec4 fragColor;
void main() {
    vec4 objColor = texture(colorTable, vec2(outColorRatio, 1.0));
    fragColor = vec4(objColor.rgb, objColor.a * opacity);
}
)";

}  // namespace trailshaders
}  // namespace veldkit
