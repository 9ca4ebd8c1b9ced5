// Shader texts of the aggregation layer: one instanced cell mesh, lit by three fixed lights.
#pragma once

namespace veldkit {
namespace aggregationshaders {

// A height value of 50 equals one cell radius in world units; world y grows south and is
// negated here.
constexpr const char* kVertex = R"(
precision highp float;
attribute vec2 unitOffsetVertex;
attribute float isHeightRatio;
attribute float index;
attribute vec4 instance;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform mat3 aTransposeInvertMatrix;
uniform float maxHeight;
uniform float minHeight;
uniform float radius;
uniform vec3 aNormal[7];
uniform vec3 aTrigonometricOffset[21];
varying vec3 fragPos;
varying vec3 normal;
varying float ratio;
void main() {
    float height = (instance.z * (maxHeight - minHeight) + minHeight) / 50.0 * radius;
    vec4 p = vec4(instance.x + unitOffsetVertex.x, -(instance.y + unitOffsetVertex.y), height * isHeightRatio, 1.0);
    gl_Position = aProjectionMatrix * aViewMatrix * aScaleMatrix * p;
    fragPos = (aScaleMatrix * p).xyz;
    normal = aTransposeInvertMatrix * aNormal[int(index)];
    ratio = instance.w;
}
)";

constexpr const char* kFragment = R"(
precision highp float;
uniform vec3 leftLightDirection;
uniform vec3 rightLightDirection;
uniform vec3 backLightDirection;
uniform vec3 lightColor;
uniform sampler2D colorTable;
uniform float opacity;
varying vec3 fragPos;
varying vec3 normal;
varying float ratio;
void main() {
    vec3 ambient = 0.2 * lightColor;
    vec3 n = normalize(normal);
    vec3 diffuse = (max(dot(n, leftLightDirection), 0.0) * 0.8 + max(dot(n, rightLightDirection), 0.0) * 0.4 +
                    max(dot(n, backLightDirection), 0.0) * 0.2) * lightColor;
    vec4 colour = texture2D(colorTable, vec2(ratio, 1.0));
    gl_FragColor = vec4((ambient + diffuse) * colour.rgb, colour.a * opacity);
}
)";

}  // namespace aggregationshaders
}  // namespace veldkit
