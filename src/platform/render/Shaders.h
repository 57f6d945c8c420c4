/*
 * GLSL text for lit meshes, the sky, shadow depth, sprites and UI. kLitFragment and kSkyFragment
 * call functions that kCommon defines, so kCommon has to stand ahead of them in the same shader.
 * No string carries a #version line, so one has to come before everything else. Vertex and
 * fragment strings pair up by matching in and out names, such as vUV and vColor. Lighting is
 * computed in linear colour and ToneMap brings it to display gamma last.
 */
#pragma once
// GLSL 330 core sources of the renderer's programs.

namespace mq::shaders {

// SkyColor mixes its uniforms unconverted, so the sky colours must arrive linear. Below the
// horizon the ground colour is reached in full at y = -0.25, because -y is multiplied by 4.
// ToneMap at exposure 1 takes 1.0 to 2.54 / 3.16 = 0.80, then to about 0.91 after the gamma.
inline constexpr const char* kCommon = R"(
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGround;
uniform float uExposure;
vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 ToneMap(vec3 c) {
  c *= uExposure;
  c = (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
  return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
}
vec3 SkyColor(vec3 d) {
  float y = d.y;
  if (y >= 0.0) return mix(uSkyHorizon, uSkyZenith, pow(clamp(y, 0.0, 1.0), 0.55));
  return mix(uSkyHorizon, uGround, pow(clamp(-y * 4.0, 0.0, 1.0), 0.5));
}
)";

// vLight goes out undivided; Shadow in kLitFragment divides it by w. Normals use uNormalMat
// because uModel would tilt them under uneven scale.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uLightVP;
uniform mat3 uNormalMat;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec4 vLight;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUV = aUV;
  vColor = aColor;
  vLight = uLightVP * w;
  gl_Position = uViewProj * w;
}
)";

// Unlit surfaces return before ToLinear and ToneMap, so their colour goes out unconverted. The
// roughness floor of 0.045 keeps a2 above zero; at zero, D would be 0 / 0 where NdotH is 1. Shadow
// averages nine depth comparisons and treats points outside the map as lit. Translucent surfaces
// turn more opaque at the rim: alpha 0.2 rises to about 0.2 + 0.8 * 0.85 = 0.88. Fog is mixed in
// before ToneMap, so uFogColor must be linear.
inline constexpr const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vLight;
out vec4 frag;
uniform vec4 uColor;
uniform float uMetallic;
uniform float uGloss;
uniform vec3 uColOut;
uniform vec3 uEmission;
uniform sampler2D uTex;
uniform vec2 uTexScale;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uShadowOn;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform vec3 uCamPos;
uniform float uAmbient;
uniform int uFogOn;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform int uTranslucent;
uniform int uUnlit;

float Shadow(vec3 N, vec3 L) {
  if (uShadowOn == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z > 1.0 || p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return 1.0;
  float bias = max(0.0025 * (1.0 - dot(N, L)), 0.0006);
  float s = 0.0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      s += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z - bias));
  s /= 9.0;
  return mix(1.0, s, uShadowStrength);
}

void main() {
  vec4 tex = texture(uTex, vUV * uTexScale);
  vec4 srgb = uColor * tex * vColor;
  if (uUnlit == 1) {
    frag = srgb;
    return;
  }
  vec3 albedo = ToLinear(srgb.rgb);
  vec3 N = normalize(vNormal);
  if (!gl_FrontFacing) N = -N;
  vec3 V = normalize(uCamPos - vWorld);
  vec3 L = normalize(-uSunDir);
  vec3 H = normalize(L + V);
  float NdotL = max(dot(N, L), 0.0);
  float NdotV = max(dot(N, V), 1e-3);
  float NdotH = max(dot(N, H), 0.0);
  float VdotH = max(dot(V, H), 0.0);
  float metal = clamp(uMetallic, 0.0, 1.0);
  float rough = clamp(1.0 - uGloss, 0.045, 1.0);
  float a = rough * rough;
  float a2 = a * a;
  vec3 F0 = mix(vec3(0.04), albedo, metal);
  float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
  float D = a2 / (3.14159 * d * d);
  float k = (rough + 1.0) * (rough + 1.0) / 8.0;
  float G = (NdotL / (NdotL * (1.0 - k) + k)) * (NdotV / (NdotV * (1.0 - k) + k));
  vec3 F = F0 + (1.0 - F0) * pow(1.0 - VdotH, 5.0);
  vec3 spec = D * G * F / max(4.0 * NdotL * NdotV, 1e-3);
  vec3 kd = (1.0 - F) * (1.0 - metal);
  float sh = Shadow(N, L);
  vec3 direct = (kd * albedo + spec * 3.14159) * uSunColor * NdotL * sh;
  vec3 skyAmb = mix(uSkyHorizon, uSkyZenith, 0.5);
  vec3 ambDiff = mix(uGround, skyAmb, N.y * 0.5 + 0.5) * uAmbient;
  vec3 R = reflect(-V, N);
  vec3 env = mix(SkyColor(R), ambDiff, rough * rough) * uAmbient;
  vec3 Fr = F0 + (max(vec3(1.0 - rough), F0) - F0) * pow(1.0 - NdotV, 5.0);
  float rim = 1.0 - NdotV;
  vec3 col = direct + kd * albedo * ambDiff * mix(0.55, 1.0, sh) + env * Fr * mix(0.6, 1.0, sh)
           + ToLinear(uColOut) * pow(rim, 3.0) * 0.5 + ToLinear(uEmission);
  float alpha = srgb.a;
  if (uTranslucent == 1) {
    float r2 = rim * rim;
    alpha = clamp(alpha + r2 * (1.0 - alpha) * 0.85, 0.0, 1.0);
    col += albedo * r2 * 0.8;
  }
  if (uFogOn == 1) {
    float dist = length(uCamPos - vWorld);
    float f = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
    col = mix(col, uFogColor, f);
  }
  frag = vec4(ToneMap(col), alpha);
}
)";

// Needs no vertex attributes: IDs 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that
// covers the screen. Depth lands on the far plane, so a strict less-than test against a buffer
// cleared to 1 would reject it.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The view ray runs from the unprojected near point to the far one. uSunDir is used without
// normalising, and a power of 2000 magnifies any error in its length.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
out vec4 frag;
uniform mat4 uInvViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uSunDisc;
void main() {
  vec4 n = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 f = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(f.xyz / f.w - n.xyz / n.w);
  vec3 col = SkyColor(dir);
  if (uSunDisc == 1) {
    float s = max(dot(dir, -uSunDir), 0.0);
    col += uSunColor * (pow(s, 2000.0) * 6.0 + pow(s, 24.0) * 0.12);
  }
  frag = vec4(ToneMap(col), 1.0);
}
)";

// Depths here must come from the same uLightVP that kLitVertex uses, or the comparison in Shadow
// is meaningless.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * uModel * vec4(aPos, 1.0); }
)";

// Empty because depth is written without any colour output.
inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Particles and world-space text: positions already in the world, colour per vertex.
inline constexpr const char* kSpriteVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Alpha reaches zero at radius 1, so the quad's corners stay invisible. The centre gets 0.8 of the
// vertex alpha, as the sine is zero there.
inline constexpr const char* kSmokeFragment = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 frag;
uniform float uLight;
void main() {
  vec2 q = vUV * 2.0 - 1.0;
  float r = length(q);
  float a = pow(clamp(1.0 - r, 0.0, 1.0), 1.5);
  // A little lumpiness so puffs do not look like discs.
  a *= 0.8 + 0.2 * sin(q.x * 5.0 + q.y * 3.0);
  frag = vec4(vColor.rgb * uLight, vColor.a * a);
}
)";

inline constexpr const char* kTextFragment = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 frag;
uniform sampler2D uTex;
void main() { frag = vColor * texture(uTex, vUV); }
)";

// Positions are flat, with z at 0, and uProj alone decides their units.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 frag;
uniform sampler2D uTex;
void main() { frag = vColor * texture(uTex, vUV); }
)";

}  // namespace mq::shaders
