// Shader texts of the scatter layer's four mark styles. The heat style's screen pass uses the
// heat map's colour pass (kit/HeatSurface), drawn flat.
#pragma once

#include <string>

namespace veldkit {
namespace scattershaders {

// Bounds that the managers' data keep within; the shaders clamp to them as well.
constexpr int kColorEntries = 32;
constexpr int kBitmapLayers = 64;

// The marks' vertex shaders start here: four vertices a mark, each with the mark's instance data,
// and the quad's corner, (+-1, +-1), from the vertex number (as the index list lays them out).
inline const char* kQuadVertexHead = R"(#version 300 es
layout(location = 0) in vec4 offset;
vec2 quadCorner() {
    int k = gl_VertexID & 3;
    return vec2(k == 1 || k == 2 ? 1.0 : -1.0, k >= 2 ? 1.0 : -1.0);
}
)";

// One quad per dot, cut round in the fragment shader; raised dots keep their pixel size
// whatever the tilt.
inline const std::string kDotVertex = std::string(kQuadVertexHead) + R"(
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform float radius;
uniform float animateRadius;
uniform float width;
uniform float height;
uniform float isDraw3D;
uniform vec4 color[32];
flat out vec4 outColor;
out vec2 vLocal;
void main() {
    vec2 corner = quadCorner();
    outColor = color[clamp(int(offset.w), 0, 31)];
    vLocal = corner;
    if (isDraw3D < 0.5) {
        gl_Position = aProjectionMatrix * (aViewMatrix * (aScaleMatrix *
                      vec4(offset.x + animateRadius * corner.x, -(offset.y + animateRadius * corner.y),
                           offset.z, 1.0)));
    } else {
        vec4 p = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * vec4(offset.x, -offset.y, radius, 1.0)));
        float w = p.w;
        p.xyz /= w;
        gl_Position = vec4(p.x + width * corner.x, p.y + height * corner.y, p.z, 1.0) * w;
    }
}
)";

// Straight (not premultiplied) colours, flat since a mark has one; the quad's corners outside
// the disc are cut away.
inline const char* kDotFragment = R"(#version 300 es
precision mediump float;
uniform float opacity;
flat in vec4 outColor;
in vec2 vLocal;
out vec4 fragColor;
void main() {
    if (dot(vLocal, vLocal) > 1.0) discard;
    fragColor = vec4(outColor.rgb, outColor.a * opacity);
}
)";

// The marks as point sprites: one vertex a mark, no triangles, since a software rasteriser sets
// up a point for a fraction of what two triangles cost. A sprite covers the box of the mark's
// footprint (cut to the viewport, so that its centre, which decides clipping, is always inside).
// Each fragment then measures itself in the space the quads interpolate in: flat marks on the
// map plane (found through toPlane, so tilt is exact), raised marks in screen pixels; a program
// each, RAISED defined for the second (a software GPU runs both sides of a branch). Under a
// camera that looks straight down the plane is an affine image of the screen: AFFINE takes the
// fragment's offset from the centre's pixel through pixelToPlane, without the division. spriteBox
// gives the box, centre the point of that space the distances are taken from; a mark left out
// gets a point outside the clip volume. The box's hair of slack keeps pixel centres on its
// edge, which are on the rim, as the quads keep them.
enum SpriteKind { kFlatSprite = 0, kRaisedSprite = 1, kAffineSprite = 2 };
inline std::string spriteShader(int kind, const std::string& body) {
    const char* define = kind == kRaisedSprite ? "#define RAISED 1\n" : kind == kAffineSprite ? "#define AFFINE 1\n" : "";
    return std::string("#version 300 es\n") + define + body;
}

inline const char* kSpriteVertexHead = R"(
layout(location = 0) in vec4 offset;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat3 toClip;    // plane (x, y, 1) to clip (x, y, w)
uniform vec4 viewport;  // x, y, width, height in pixels
flat out vec2 centre;
flat out vec2 invHalf;  // 1 / the half side: in plane units flat, in pixels raised
bool spriteBox(vec2 lo, vec2 hi, float z) {
    lo = max(lo - 1.0 / 128.0, viewport.xy);
    hi = min(hi + 1.0 / 128.0, viewport.xy + viewport.zw);
    if (!(lo.x < hi.x && lo.y < hi.y)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        return false;
    }
    gl_PointSize = max(hi.x - lo.x, hi.y - lo.y);
    gl_Position = vec4(((lo + hi) * 0.5 - viewport.xy) / viewport.zw * 2.0 - 1.0, z, 1.0);
    return true;
}
#ifndef RAISED
// A flat mark: the rectangle of half sides `halfSide` round the point on the map plane, as the
// quads lay it.
bool flatSprite(vec2 halfSide) {
    invHalf = 1.0 / halfSide;
    centre = vec2(offset.x, -offset.y);
    vec4 c = aProjectionMatrix * (aViewMatrix * vec4(centre, 0.0, 1.0));
    // A mark of no size covers no pixel centre as a quad; as a sprite it would still shade one.
    bool dropped = c.w <= 0.0 || abs(c.z) > c.w || !(abs(halfSide.x) > 0.0 && abs(halfSide.y) > 0.0);
    vec2 lo = vec2(1e30), hi = vec2(-1e30);
    for (int k = 0; k < 4; ++k) {
        vec3 q = toClip * vec3(centre + halfSide * vec2((k & 1) == 0 ? -1.0 : 1.0, k < 2 ? -1.0 : 1.0), 1.0);
        dropped = dropped || q.z <= 0.0;
        vec2 px = viewport.xy + (q.xy / q.z * 0.5 + 0.5) * viewport.zw;
        lo = min(lo, px);
        hi = max(hi, px);
    }
    if (dropped) return spriteBox(vec2(1.0), vec2(0.0), 0.0);
#ifdef AFFINE
    vec3 m = toClip * vec3(centre, 1.0);
    centre = viewport.xy + (m.xy / m.z * 0.5 + 0.5) * viewport.zw;
#endif
    return spriteBox(lo, hi, 0.0);
}
#else
// A raised mark: a box of half extents `halfNdc` round the point lifted to `lift`, on screen.
bool raisedSprite(float lift, vec2 halfNdc) {
    invHalf = 2.0 / (halfNdc * viewport.zw);
    vec4 p = aProjectionMatrix * (aViewMatrix * vec4(offset.x, -offset.y, lift, 1.0));
    vec2 ndc = p.xy / p.w;
    centre = viewport.xy + (ndc * 0.5 + 0.5) * viewport.zw;
    vec2 halfPx = abs(halfNdc) * 0.5 * viewport.zw;
    if (p.w <= 0.0 || abs(p.z) > p.w || !(halfPx.x > 0.0 && halfPx.y > 0.0)) return spriteBox(vec2(1.0), vec2(0.0), 0.0);
    if (!spriteBox(centre - halfPx, centre + halfPx, p.z / p.w)) return false;
    // The depth as the quads reach it (divided, multiplied back, divided by the rasteriser), so
    // that dots of nearly one depth hide each other as they did.
    gl_Position = vec4(gl_Position.xy, p.z / p.w, 1.0) * p.w;
    return true;
}
#endif
)";

// The fragment's offset from the mark's centre in the units of the quads' corner (1 at the
// quad's edge).
inline const char* kSpriteFragmentHead = R"(
precision highp float;
uniform mat3 toPlane;  // window (x, y, 1) to plane (x, y, w)
uniform mat2 pixelToPlane;  // AFFINE: window offsets to plane offsets
flat in vec2 centre;
flat in vec2 invHalf;
vec2 spriteLocal() {
#if defined(AFFINE)
    return (pixelToPlane * (gl_FragCoord.xy - centre)) * invHalf;
#elif !defined(RAISED)
    vec3 p = toPlane * vec3(gl_FragCoord.xy, 1.0);
    return (p.xy / p.z - centre) * invHalf;
#else
    return (gl_FragCoord.xy - centre) * invHalf;
#endif
}
)";

inline const std::string kDotSpriteVertex = std::string(kSpriteVertexHead) + R"(
uniform float radius;
uniform float animateRadius;
uniform float width;
uniform float height;
uniform vec4 color[32];
flat out vec4 outColor;
void main() {
    outColor = color[clamp(int(offset.w), 0, 31)];
#ifndef RAISED
    flatSprite(vec2(animateRadius));
#else
    raisedSprite(radius, vec2(width, height));
#endif
}
)";

inline const std::string kDotSpriteFragment = std::string(kSpriteFragmentHead) + R"(
uniform float opacity;
flat in vec4 outColor;
out vec4 fragColor;
void main() {
    vec2 local = spriteLocal();
    if (dot(local, local) > 1.0) discard;
    fragColor = vec4(outColor.rgb, outColor.a * opacity);
}
)";

// slotLayer, by point type: the share of the array's layer that its image fills (images keep
// their own size) and the layer; types naming one image share its layer.
inline const std::string kBitmapVertex = std::string(kQuadVertexHead) + R"(
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform float isDraw3D;
uniform float width;
uniform float height;
uniform float mercatorWidth;
uniform float mercatorHeight;
uniform vec3 slotLayer[64];
out vec3 vTexCoord;
void main() {
    // The bitmap quad's own corner order, whose triangles split it along the same diagonal with
    // the corners in the same turn (texels on the diagonal fall as they always have).
    vec2 index = quadCorner().yx;
    vec2 aTexCoord = index * 0.5 + 0.5;
    vec3 slot = slotLayer[clamp(int(offset.w), 0, 63)];
    vec2 extent = slot.xy;
    float layer = slot.z;
    if (isDraw3D < 0.5) {
        gl_Position = aProjectionMatrix * (aViewMatrix * (aScaleMatrix *
                      vec4(offset.x + mercatorWidth * index.x, -(offset.y + mercatorHeight * index.y), offset.z, 1.0)));
        vTexCoord = vec3(aTexCoord.x * extent.x, aTexCoord.y * extent.y, layer);
    } else {
        vec4 p = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * vec4(offset.x, -offset.y, mercatorHeight, 1.0)));
        float w = p.w;
        p.xyz /= w;
        gl_Position = vec4(p.x + width * index.x, p.y + height * index.y, p.z, 1.0) * w;
        vTexCoord = vec3(aTexCoord.x * extent.x, (1.0 - aTexCoord.y) * extent.y, layer);
    }
}
)";

// The same bitmaps as sprites (see kSpriteVertexHead): the texture coordinate from the fragment's
// place in the rectangle, as the quads interpolate it.
inline const std::string kBitmapSpriteVertex = std::string(kSpriteVertexHead) + R"(
uniform float width;
uniform float height;
uniform float mercatorWidth;
uniform float mercatorHeight;
uniform vec3 slotLayer[64];
flat out vec3 slot;
void main() {
    slot = slotLayer[clamp(int(offset.w), 0, 63)];
#ifndef RAISED
    flatSprite(vec2(mercatorWidth, mercatorHeight));
#else
    raisedSprite(mercatorHeight, vec2(width, height));
#endif
}
)";

inline const std::string kBitmapSpriteFragment = std::string(kSpriteFragmentHead) + R"(
uniform float opacity;
uniform highp sampler2DArray textureArray;
flat in vec3 slot;
out vec4 fragColor;
void main() {
    vec2 local = spriteLocal();
    if (abs(local.x) > 1.0 || abs(local.y) > 1.0) discard;
    vec3 coord = vec3((local.x * 0.5 + 0.5) * slot.x, (0.5 - 0.5 * local.y) * slot.y, slot.z);
    fragColor = texture(textureArray, coord) * opacity;
}
)";

// Bitmaps hold premultiplied colours, so the opacity scales all four channels.
inline const char* kBitmapFragment = R"(#version 300 es
precision mediump float;
uniform float opacity;
uniform highp sampler2DArray textureArray;
in vec3 vTexCoord;
out vec4 fragColor;
void main() {
    vec4 c = texture(textureArray, vTexCoord);
    fragColor = c * opacity;
}
)";

// What a circle's quad and its sprite share: its colours, its squared bounds and its size in the
// measure of the mode, world units flat, screen (NDC) units raised.
inline const char* kCircleStyle = R"(
uniform float minRadius;
uniform float maxRadius;
uniform float minIntensity;
uniform float maxIntensity;
uniform float strokeMercatorWidth;
uniform float strokePixelWidth;
uniform float strokePixelHeight;
uniform float minRadiusWidth;
uniform float maxRadiusWidth;
uniform float minRadiusHeight;
uniform float maxRadiusHeight;
uniform sampler2D colorTable;
uniform float keyPoints[KEY_POINTS];
uniform int keyPointSize;
uniform float opacity;
uniform vec4 strokeColor;
// The disc alone, the outline alone, and the outline laid over the disc as two draws blended
// one after the other would lay it: a single colour that blends onto the map as the pair did.
flat out vec4 fillOnly;
flat out vec4 strokeOnly;
flat out vec4 both;
// Squared radii, with the outline's outer edge at 1: the outline's inner edge, the rim.
flat out vec2 bounds;
// The flat half side (outer) or the raised half extents (ox, oy) of the mark's square, and
// the height of a raised mark.
struct CircleSize {
    float outer, ox, oy, radius;
};
CircleSize circleStyle(bool raised) {
    float range = maxIntensity - minIntensity;
    // Equal limits leave nothing to scale by: a point is either at the top or not.
    float ratio = range != 0.0 ? clamp((offset.w - minIntensity) / range, 0.0, 1.0) : step(maxIntensity, offset.w);
    float radius = ratio * (maxRadius - minRadius) + minRadius;
    float radiusWidth = (ratio * (maxRadiusWidth - minRadiusWidth) + minRadiusWidth) * offset.z;
    float radiusHeight = (ratio * (maxRadiusHeight - minRadiusHeight) + minRadiusHeight) * offset.z;
    float animateRadius = radius * offset.z;

    // The colour of the middle of the class the value falls in.
    float newRatio = ratio;
    int count = min(keyPointSize, KEY_POINTS);
    for (int i = 0; i < count; ++i) {
        float left = keyPoints[i];
        if (ratio >= left) {
            float right = i < count - 1 ? keyPoints[i + 1] : 1.0;
            if (ratio < right) {
                newRatio = (left + right) / 2.0;
                break;
            }
        }
    }
    vec4 fill = textureLod(colorTable, vec2(newRatio, 1.0), 0.0);
    float fa = fill.a * opacity, sa = strokeColor.a * opacity;
    fillOnly = vec4(fill.rgb, fa);
    strokeOnly = vec4(strokeColor.rgb, sa);
    float a = sa + fa * (1.0 - sa);
    both = vec4(a > 0.0 ? (strokeColor.rgb * sa + fill.rgb * fa * (1.0 - sa)) / a : vec3(0.0), a);

    float rim = raised ? radiusWidth : animateRadius;
    float halfStroke = raised ? strokePixelWidth / 2.0 : strokeMercatorWidth / 2.0;
    float outer = max(rim + halfStroke, 0.0);
    float r = outer > 0.0 ? rim / outer : 0.0;
    float inner = outer > 0.0 ? max(rim - halfStroke, 0.0) / outer : 0.0;
    bounds = vec2(inner * inner, r * r);
    return CircleSize(outer, radiusWidth + strokePixelWidth / 2.0, radiusHeight + strokePixelHeight / 2.0, radius);
}
)";

// One quad per circle: a filled disc sized and coloured by intensity, with an outline of
// constant pixel width centred on its rim. KEY_POINTS is filled in when the program is built.
// vLocal runs to 1 at the outline's outer edge.
inline std::string circleVertex(int keyPoints) {
    return std::string(kQuadVertexHead) + "#define KEY_POINTS " + std::to_string(keyPoints) + kCircleStyle + R"(
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 aScaleMatrix;
uniform float isDraw3D;
out vec2 vLocal;
void main() {
    vec2 corner = quadCorner();
    CircleSize size = circleStyle(isDraw3D >= 0.5);
    vLocal = corner;
    if (isDraw3D < 0.5) {
        float outer = size.outer;
        gl_Position = aProjectionMatrix * (aViewMatrix * (aScaleMatrix *
                      vec4(offset.x + outer * corner.x, -(offset.y + outer * corner.y), 0.0, 1.0)));
    } else {
        vec4 p = aProjectionMatrix * (aViewMatrix * (aScaleMatrix * vec4(offset.x, -offset.y, size.radius, 1.0)));
        float w = p.w;
        p.xyz /= w;
        gl_Position = vec4(p.x + size.ox * corner.x, p.y + size.oy * corner.y, p.z, 1.0) * w;
    }
}
)";
}

// The same circles as sprites (see kSpriteVertexHead).
inline std::string circleSpriteVertex(int keyPoints) {
    return std::string(kSpriteVertexHead) + "#define KEY_POINTS " + std::to_string(keyPoints) + kCircleStyle + R"(
void main() {
#ifndef RAISED
    CircleSize size = circleStyle(false);
    flatSprite(vec2(size.outer));
#else
    CircleSize size = circleStyle(true);
    raisedSprite(size.radius, vec2(size.ox, size.oy));
#endif
}
)";
}

inline const std::string kCircleSpriteFragment = std::string(kSpriteFragmentHead) + R"(
flat in vec4 fillOnly;
flat in vec4 strokeOnly;
flat in vec4 both;
flat in vec2 bounds;
out vec4 fragColor;
void main() {
    vec2 local = spriteLocal();
    float d2 = dot(local, local);
    if (d2 > 1.0) discard;
    bool inStroke = d2 >= bounds.x;
    fragColor = d2 <= bounds.y ? (inStroke ? both : fillOnly) : strokeOnly;
}
)";

// Inside the rim the disc, within half the outline's width of it the outline, over the disc
// where both are; the quad's corners beyond the outline are cut away.
inline const char* kCircleFragment = R"(#version 300 es
precision mediump float;
flat in vec4 fillOnly;
flat in vec4 strokeOnly;
flat in vec4 both;
flat in vec2 bounds;
in vec2 vLocal;
out vec4 fragColor;
void main() {
    float d2 = dot(vLocal, vLocal);
    if (d2 > 1.0) discard;
    bool inStroke = d2 >= bounds.x;
    fragColor = d2 <= bounds.y ? (inStroke ? both : fillOnly) : strokeOnly;
}
)";

// Diamonds of constant normalised intensity, summed into the red channel offscreen: one quad
// each, whose four corners are the diamond's (the points radius away along the plane's axes).
inline const std::string kHeatVertex = std::string(kQuadVertexHead) + R"(
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform float radius;
uniform float minIntensity;
uniform float maxIntensity;
flat out float outIntensity;
void main() {
    float range = maxIntensity - minIntensity;
    outIntensity = range != 0.0 ? clamp((offset.w - minIntensity) / range, 0.0, 1.0) : step(maxIntensity, offset.w);
    vec2 c = quadCorner();
    vec2 d = radius * vec2(c.x - c.y, c.x + c.y) * 0.5;
    gl_Position = aProjectionMatrix * (aViewMatrix * vec4(offset.x + d.x, -(offset.y + d.y), offset.z, 1.0));
}
)";

inline const char* kHeatFragment = R"(#version 300 es
precision mediump float;
flat in float outIntensity;
out vec4 fragColor;
void main() {
    fragColor = vec4(outIntensity, 0.0, 0.0, 1.0);
}
)";

}  // namespace scattershaders
}  // namespace veldkit
