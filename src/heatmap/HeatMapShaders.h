// Shader texts of the heat layer's picture and blur passes (the surface is kit/HeatSurface).
#pragma once

#include <string>

namespace veldkit {
namespace heatshaders {

// Discs added into the red channel: full normalised intensity at the centre, 0 at the rim.
// Each point is one quad around its disc; the fragment finds the value that the disc's
// 20-triangle fan (centre at 1, rim at 0) interpolates at its place: one minus the distance to
// the centre measured against the apothem of the 20-sided outline, in the sector it lies in.
// aVertex is a quad corner in the outline's plane, so the interpolated place is exact under any
// perspective, as the fan's interpolation was.
inline const char* kPictureVertex = R"(#version 300 es
in vec2 aVertex;
in vec3 offset;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform float minIntensity;
uniform float maxIntensity;
out vec2 rimPlace;
flat out float outIntensity;
void main() {
    // Matrix times vector, right to left: no matrix products per vertex.
    gl_Position = aProjectionMatrix * (aViewMatrix * (aScaleMatrix *
                  vec4(aVertex.x + offset.x, -(aVertex.y + offset.y), 0.0, 1.0)));
    float range = maxIntensity - minIntensity;
    // Equal limits leave nothing to scale by: a point is either at the top or not there.
    outIntensity = range != 0.0 ? clamp((offset.z - minIntensity) / range, 0.0, 1.0) : step(maxIntensity, offset.z);
    rimPlace = aVertex;
}
)";

// rimRadius: distance of the outline's corners from the centre; corner k lies at angle k * 2pi/20.
// The outline is symmetric about both axes and the diagonal, so folding the place into the
// first eighth leaves three edges to measure against; the nearest edge is the one whose
// sector holds the place, and the fan's value there is one minus its distance over the apothem.
// Edge normals at 9, 27 and 45 degrees.
#define VZ_HEAT_SHARE \
    "float fanShare(vec2 place, float rim) {\n" \
    "    vec2 q = abs(place);\n" \
    "    vec2 f = vec2(max(q.x, q.y), min(q.x, q.y));\n" \
    "    float toward = max(max(dot(f, vec2(0.98768834, 0.15643447)), dot(f, vec2(0.89100652, 0.45399050))),\n" \
    "                       (f.x + f.y) * 0.70710678);\n" \
    "    return 1.0 - toward / (rim * 0.98768834);\n" \
    "}\n"

inline const char* kPictureFragment = R"(#version 300 es
precision highp float;
uniform float rimRadius;
uniform float gain;  // 1 but for autoIntensity
in vec2 rimPlace;
flat in float outIntensity;
out vec4 fragColor;
)" VZ_HEAT_SHARE R"(
void main() {
    float share = fanShare(rimPlace, rimRadius);
    if (share <= 0.0) discard;
    fragColor = vec4(outIntensity * share * gain, 0.0, 0.0, 1.0);
}
)";

// The same discs as one point sprite each: a software rasteriser sets up a point for a
// fraction of what two triangles cost. The sprite covers the disc outline's footprint in the
// target (cut to the target, so that its centre, which decides clipping, is always inside);
// each fragment finds its place on the map plane through toPlane, so perspective is exact.
inline const char* kPointVertex = R"(#version 300 es
in vec3 offset;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat3 toClip;  // plane (x, y, 1) to clip (x, y, w)
uniform vec2 targetSize;
uniform float rimRadius;
uniform float minIntensity;
uniform float maxIntensity;
flat out vec2 centre;
flat out float outIntensity;
void main() {
    centre = vec2(offset.x, -offset.y);
    vec4 c = aProjectionMatrix * (aViewMatrix * vec4(centre, 0.0, 1.0));
    vec2 lo = targetSize, hi = vec2(0.0);
    bool behind = c.w <= 0.0 || abs(c.z) > c.w;
    for (int k = 0; k < 4; ++k) {
        vec2 corner = centre + rimRadius * vec2((k & 1) == 0 ? -1.0 : 1.0, k < 2 ? -1.0 : 1.0);
        vec3 q = toClip * vec3(corner, 1.0);
        behind = behind || q.z <= 0.0;
        vec2 px = (q.xy / q.z * 0.5 + 0.5) * targetSize;
        lo = min(lo, px);
        hi = max(hi, px);
    }
    lo = max(lo, vec2(0.0));
    hi = min(hi, targetSize);
    if (behind || lo.x >= hi.x || lo.y >= hi.y) {
        // Outside the clip volume: dropped.
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        outIntensity = 0.0;
        return;
    }
    // The outline touches the box only where its falloff is 0: no fragment on the edge adds.
    gl_PointSize = max(max(hi.x - lo.x, hi.y - lo.y), 1.0);
    gl_Position = vec4((lo + hi) / targetSize - 1.0, 0.0, 1.0);
    float range = maxIntensity - minIntensity;
    outIntensity = range != 0.0 ? clamp((offset.z - minIntensity) / range, 0.0, 1.0) : step(maxIntensity, offset.z);
}
)";

inline const char* kPointFragment = R"(#version 300 es
precision highp float;
uniform mat3 toPlane;  // target ndc (x, y, 1) to plane (x, y, w)
uniform vec2 targetSize;
uniform float rimRadius;
uniform float gain;
flat in vec2 centre;
flat in float outIntensity;
out vec4 fragColor;
)" VZ_HEAT_SHARE R"(
void main() {
    vec3 p = toPlane * vec3(gl_FragCoord.xy / targetSize * 2.0 - 1.0, 1.0);
    vec2 d = p.xy / p.z - centre;
    float share = fanShare(vec2(d.x, -d.y), rimRadius);
    if (share <= 0.0) discard;
    fragColor = vec4(outIntensity * share * gain, 0.0, 0.0, 1.0);
}
)";
#undef VZ_HEAT_SHARE

inline const char* kBlurVertex = R"(#version 300 es
in vec2 texturePos;
in vec2 aTexCoordinate;
out vec2 textureCoordinate;
void main() {
    textureCoordinate = aTexCoordinate;
    gl_Position = vec4(texturePos, 0.0, 1.0);
}
)";

// One separable Gaussian pass; taps 4 pixels apart, stopping once the sum saturates.
// WEIGHT_COUNT is filled in when the program is built.
inline std::string blurFragment(int weightCount) {
    return std::string("#version 300 es\nprecision highp float;\n#define WEIGHT_COUNT ") +
           std::to_string(weightCount) + R"(
uniform sampler2D sampler;
uniform float width;
uniform float height;
uniform int radius;
uniform float weight[WEIGHT_COUNT];
uniform bool isVertical;
in vec2 textureCoordinate;
out vec4 fragColor;
void main() {
    vec2 texelStep = vec2(4.0 / width, 4.0 / height);
    vec4 s = texture(sampler, textureCoordinate);
    float value = s.r * weight[0];
    int n = int(float(radius) / 20.0 + 4.5);
    vec2 dir = isVertical ? vec2(0.0, texelStep.y) : vec2(texelStep.x, 0.0);
    for (int i = 1; i <= n && i < WEIGHT_COUNT; ++i) {
        vec2 d = dir * float(i);
        value += texture(sampler, textureCoordinate + d).r * weight[i] +
                 texture(sampler, textureCoordinate - d).r * weight[i];
        if (value > 1.0) {
            value = 1.0;
            break;
        }
    }
    fragColor = vec4(value, 0.0, 0.0, s.a);
}
)";
}

}  // namespace heatshaders
}  // namespace veldkit
