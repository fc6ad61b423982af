// Tone mapping of the exposed picture by one operator (TONE_METHOD 1 Hable,
// 2 photographic, 3 Reinhard, 4 Heji-Dawson), mixed into the picture by
// the strength.

layout(std140) uniform TonemappingParams
{
    float toneExposure;
    float toneStrength;
};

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
    vec4 source = texture(PreviousTarget, quadTexCoord);
    vec3 x = max(source.rgb * toneExposure, vec3(0.0));
#if TONE_METHOD == 1
    vec3 mapped = Hable(x) / Hable(vec3(11.2));
#elif TONE_METHOD == 2
    vec3 mapped = vec3(1.0) - exp(-x);
#elif TONE_METHOD == 3
    vec3 mapped = x / (vec3(1.0) + x);
#else
    vec3 c = max(x - vec3(0.004), vec3(0.0));
    vec3 mapped = (c * (6.2 * c + 0.5)) / (c * (6.2 * c + 1.7) + 0.06);
#endif
    fragColour = vec4(mix(source.rgb, mapped, toneStrength), source.a);
}
