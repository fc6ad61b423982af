// One direction of a separable blur: BLUR_TAPS binomial weights along x
// (BLUR_ALONG_X 1) or y, the taps spread by the spread parameter (in
// texels) and shifted by the offset (texels). Edges are held by the sampler's clamp.

layout(std140) uniform BlurParams
{
    float blurSpread;
    float blurOffset;
};

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(PreviousTarget, 0));
#if BLUR_ALONG_X
    vec2 step = vec2(texel.x, 0.0);
#else
    vec2 step = vec2(0.0, texel.y);
#endif
    float spread = max(blurSpread, 0.1);
    // Binomial weights of the row BLUR_TAPS - 1 of Pascal's triangle.
    const int taps = BLUR_TAPS;
    const int halfTaps = taps / 2;
    float weight = 1.0;
    float total = 0.0;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        vec2 at = quadTexCoord + step * (float(i - halfTaps) * spread + blurOffset);
        sum += texture(PreviousTarget, at) * weight;
        total += weight;
        weight = weight * float(taps - 1 - i) / float(i + 1);
    }
    fragColour = sum / total;
}
