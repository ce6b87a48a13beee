/*
 * Holds the GLSL text from which the built-in programs are made. The vertex bodies carry no
 * version line because they are appended to the shared prelude, which supplies it along with the
 * attributes, the camera and light uniforms and the lighting functions; fragment sources are
 * complete by themselves. Light is computed per vertex and interpolated, so fragment stages only
 * combine colours. The tile body also reads a per-tile state texel through aUV2 and turns it into
 * height, colour and brightness.
 */
#pragma once

// GLSL 3.30 sources of the built-in shaders. Uniforms named with a leading '_' are material
// properties (their initialisers are the defaults); 'u' uniforms are set per camera.
namespace Gl::detail::Sources {

// Attribute locations must match the Attribute enum, and the light arrays' length must match
// kMaxLights. A zero normal falls back to straight up, since normalising it would divide by zero.
// Point and spot lights fade as (1 - r²)², where r is distance over range: at half range that
// leaves 0.75² = 0.5625, and at full range 0. A spot's edge is softened over the outer fifth of
// its cosine span, so a limit of 0.8 reaches full strength at 0.84.
inline constexpr const char* kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec2 aUV2;
layout(location = 4) in vec4 aColor;
layout(location = 5) in mat4 aModel;

uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uAmbient;
uniform int uLightCount;
// xyz position; w: 0 directional, 1 point, 2 spot.
uniform vec4 uLightPosition[4];
// xyz the way the light travels; w the cosine of a spot's half angle.
uniform vec4 uLightDirection[4];
// rgb colour times intensity; w range.
uniform vec4 uLightColor[4];

vec3 WorldNormal() {
    vec3 n = mat3(aModel) * aNormal;
    return dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
}

// Per-vertex diffuse light: the meshes are faceted, and the software rasteriser is fill bound.
vec3 Lighting(vec3 p, vec3 n) {
    vec3 sum = uAmbient;
    for (int i = 0; i < uLightCount; ++i) {
        vec4 lp = uLightPosition[i];
        vec3 l = -uLightDirection[i].xyz;
        float attenuation = 1.0;
        if (lp.w > 0.5) {
            vec3 d = lp.xyz - p;
            float distance = length(d);
            l = d / max(distance, 1e-4);
            float r = clamp(distance / max(uLightColor[i].w, 1e-4), 0.0, 1.0);
            attenuation = (1.0 - r * r) * (1.0 - r * r);
            if (lp.w > 1.5) {
                float inner = mix(uLightDirection[i].w, 1.0, 0.2);
                attenuation *= smoothstep(uLightDirection[i].w, inner,
                                          dot(-l, uLightDirection[i].xyz));
            }
        }
        sum += uLightColor[i].rgb * max(dot(n, l), 0.0) * attenuation;
    }
    return sum;
}
)";

// Position is taken to world space first because the lights are given there.
inline constexpr const char* kStandardVertex = R"(
uniform vec4 _Color = vec4(1.0);
out vec2 vUV;
out vec4 vColor;
out vec3 vLight;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vLight = Lighting(world.xyz, WorldNormal());
    vUV = aUV;
    vColor = aColor * _Color;
    gl_Position = uViewProjection * world;
}
)";

// Light scales only the colour; alpha passes through unlit.
inline constexpr const char* kStandardFragment = R"(#version 330 core
uniform sampler2D _MainTex;
in vec2 vUV;
in vec4 vColor;
in vec3 vLight;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, vUV) * vColor;
    fragColor = vec4(c.rgb * vLight, c.a);
}
)";

// Calls no lighting function, so light uniforms have no effect on programs using this body.
inline constexpr const char* kUnlitVertex = R"(
uniform vec4 _Color = vec4(1.0);
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor * _Color;
    gl_Position = uViewProjection * (aModel * vec4(aPosition, 1.0));
}
)";

inline constexpr const char* kUnlitColorFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

inline constexpr const char* kUnlitTextureFragment = R"(#version 330 core
uniform sampler2D _MainTex;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = texture(_MainTex, vUV) * vColor;
}
)";

// The texel arithmetic mirrors gl/TileShading.h.
inline constexpr const char* kTileVertex = R"(
uniform sampler2D _HexGridInstancing;
uniform vec4 _Color = vec4(1.0);
uniform vec4 _IdleColor = vec4(0.30, 0.58, 0.82, 1.0);
uniform vec4 _MarkedColor = vec4(0.98, 0.42, 0.16, 1.0);
uniform float _DropDepth = 5.0;
uniform float _DropFade = 0.7;
out vec4 vColor;
out float vRim;
void main() {
    ivec4 t = ivec4(round(textureLod(_HexGridInstancing, aUV2, 0.0) * 255.0));
    float lowered = 0.0;
    float marked = 0.0;
    if (t.a < 128) {
        float p = clamp(float(t.b) / 256.0, 0.0, 1.0);
        if (abs(t.r - 25) <= 12) {
            lowered = p * p;
        } else if (abs(t.r - 51) <= 12) {
            lowered = 1.0;
        } else if (abs(t.r - 76) <= 12) {
            lowered = (1.0 - p) * (1.0 - p);
        }
        marked = min(float(t.g) / 253.0, 1.0);
    }
    vec4 world = aModel * vec4(aPosition, 1.0);
    world.y -= lowered * _DropDepth;
    vec4 base = mix(_IdleColor, _MarkedColor, marked) * _Color * aColor;
    vec3 light = Lighting(world.xyz, WorldNormal()) * (1.0 - _DropFade * lowered);
    vColor = vec4(base.rgb * light, base.a);
    // The top face is a fan around a centre vertex at uv (0.5, 0.5): 1 there, 0 on the rim.
    bool top = aNormal.y > 0.9;
    vRim = !top ? 1.0 : (distance(aUV, vec2(0.5)) < 1e-3 ? 1.0 : 0.0);
    gl_Position = uViewProjection * world;
}
)";

// vRim runs from 0 on the top face's rim to 1 at its centre and is 1 on the sides, which therefore
// stay undarkened. With the defaults the rim itself is drawn at 0.65 brightness, a point at vRim
// 0.035 at 0.825, and anything from 0.07 inward at full. The max keeps smoothstep's two edges
// apart when the width is set to 0.
inline constexpr const char* kTileFragment = R"(#version 330 core
uniform float _EdgeDarken = 0.35;
uniform float _EdgeWidth = 0.07;
in vec4 vColor;
in float vRim;
out vec4 fragColor;
void main() {
    float edge = 1.0 - smoothstep(0.0, max(_EdgeWidth, 1e-4), vRim);
    fragColor = vec4(vColor.rgb * (1.0 - _EdgeDarken * edge), vColor.a);
}
)";

}  // namespace Gl::detail::Sources
