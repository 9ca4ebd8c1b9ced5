// Shader texts of the bitmap layer (GLSL ES 1.00).
#pragma once

namespace veldkit {

inline const char* bitmapVertexShader() {
    return R"(precision highp float;
attribute vec3 aVertex;
attribute vec2 aTexCoord;
attribute float aAlpha;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
varying vec2 vTexCoord;
varying float vAlpha;
void main() {
    gl_Position = aProjectionMatrix * aViewMatrix * vec4(aVertex, 1.0);
    vTexCoord = aTexCoord;
    vAlpha = aAlpha;
}
)";
}

// Premultiplied colours: the alpha multiplier scales all four channels.
inline const char* bitmapFragmentShader() {
    return R"(precision highp float;
uniform sampler2D sTexture;
varying vec2 vTexCoord;
varying float vAlpha;
void main() {
    gl_FragColor = texture2D(sTexture, vTexCoord) * vAlpha;
}
)";
}

}  // namespace veldkit
