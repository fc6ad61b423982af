// Ambient occlusion from the view's depth: SSAO_TAPS points on rings round
// the pixel, the radius in picture widths. A point nearer the eye than the
// pixel by more than the least difference and less than the greatest
// occludes it (the pixel's own depth moved toward the eye by the normal
// offset first); the result is the light left (1: open, down to 1 - the
// total strength, never below the base), grey, for a later pass to
// multiply the picture by. Differences are in the depth buffer's own units.

layout(std140) uniform SSAOParams
{
    float normalOffset;
    float totalStrength;
    float baseLight;
    float minZDiff;
    float maxZDiff;
    float sampleRadius;
};

uniform sampler2D DepthTex;
uniform sampler2D randomTex;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    float depth = texture(DepthTex, quadTexCoord).r;
    // The noise texture turns the rings by pixel, when there is one.
    float turn = texture(randomTex, quadTexCoord * 16.0).r * 6.2831853;
    vec2 aspect = vec2(1.0, float(textureSize(DepthTex, 0).x) / float(textureSize(DepthTex, 0).y));
    const int taps = SSAO_TAPS;
    float occluded = 0.0;
    for (int i = 0; i < taps; ++i) {
        float angle = turn + float(i) * 2.3999632; // the golden angle
        float ring = sampleRadius * (float(i) + 1.0) / float(taps);
        vec2 at = quadTexCoord + vec2(cos(angle), sin(angle)) * ring * aspect;
        // Depth grows toward the eye (1 at the near plane).
        float difference = texture(DepthTex, at).r - (depth + normalOffset);
        if (difference > minZDiff && difference < maxZDiff)
            occluded += 1.0;
    }
    float light = max(1.0 - totalStrength * occluded / float(taps), baseLight);
    fragColour = vec4(vec3(clamp(light, 0.0, 1.0)), 1.0);
}
