// Tone mapping of the exposed picture by one operator (TONE_METHOD 1 Hable,
// 2 photographic, 3 Reinhard, 4 Heji-Dawson, any other none), mixed into
// the picture by the strength.
// With DEFAULT_LOW the low set's one pass after its occlusion: the
// occlusion (the previous pass, one channel) multiplies the colour
// (ColorTex), fading out from the far start to the far end of the view's
// distance (far surfaces keep their light), and the result is tone-mapped
// at exposure 1 and full strength. Words 0 to 3 of its block are spare.

#if defined(DEFAULT_LOW)
layout(std140) uniform Params
{
    vec4 spareWords;
    float inverseFarRange; // 1 / (far end - far start)
    float farStart;
    vec2 inverseSize; // 1 / width, 1 / height
};

layout(std140) uniform ViewParameters
{
    vec4 mainCameraPosition;
    vec4 cameraPosition;
    vec4 cameraViewDirection;
    vec4 nearPlaneSize; // width, height, near, far
};

uniform sampler2D ColorTex;
uniform sampler2D DepthTex;
const float toneExposure = 1.0;
const float toneStrength = 1.0;

float Distance(float depth)
{
    float nearPlane = nearPlaneSize.z, farPlane = nearPlaneSize.w;
    if (!(farPlane > nearPlane) || !(nearPlane > 0.0))
        return depth;
    // The server's depth runs from 1 at the near plane to 0 at the far one.
    return nearPlane * farPlane / (nearPlane + depth * (farPlane - nearPlane));
}
#else
layout(std140) uniform TonemappingParams
{
    float toneExposure;
    float toneStrength;
};
#endif

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

vec3 Hable(vec3 x)
{
    const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

void main()
{
#if defined(DEFAULT_LOW)
    float light = texture(PreviousTarget, quadTexCoord).r;
    float farShare = clamp((Distance(texture(DepthTex, quadTexCoord).r) - farStart) * inverseFarRange, 0.0, 1.0);
    vec4 colour = texture(ColorTex, quadTexCoord);
    vec4 source = vec4(colour.rgb * mix(light, 1.0, farShare), colour.a);
#else
    vec4 source = texture(PreviousTarget, quadTexCoord);
#endif
    vec3 x = max(source.rgb * toneExposure, vec3(0.0));
#if TONE_METHOD == 1
    vec3 mapped = Hable(x) / Hable(vec3(11.2));
#elif TONE_METHOD == 2
    vec3 mapped = vec3(1.0) - exp(-x);
#elif TONE_METHOD == 3
    vec3 mapped = x / (vec3(1.0) + x);
#elif TONE_METHOD == 4
    vec3 c = max(x - vec3(0.004), vec3(0.0));
    vec3 mapped = (c * (6.2 * c + 0.5)) / (c * (6.2 * c + 1.7) + 0.06);
#else
    vec3 mapped = x;
#endif
    fragColour = vec4(mix(source.rgb, mapped, toneStrength), source.a);
}
