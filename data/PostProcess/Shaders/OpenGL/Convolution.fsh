// A filter over the picture, one of KERNEL_KIND 1 to 10: sobel horizontal
// and vertical, the three edge filters (their results taken as their size:
// an edge either way shows), sharpen, box blur, and the binomial stand-ins
// of the Gaussian blurs of widths 3, 5 and 7; edges held. GREY filters the
// picture's luma; COMBINE_ADD adds what lies above the threshold, times the
// intensity, to the picture; COMBINE_MEAN averages filter and picture.

#if defined(COMBINE_ADD)
layout(std140) uniform AddParams
{
    float addThreshold;
    float addIntensity;
};
#endif

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

vec3 Source(ivec2 at)
{
    ivec2 size = textureSize(PreviousTarget, 0);
    vec3 c = texelFetch(PreviousTarget, clamp(at, ivec2(0), size - ivec2(1)), 0).rgb;
#if defined(GREY)
    c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
#endif
    return c;
}

// Row n of Pascal's triangle at k, over 2^n.
float Binomial(int n, int k)
{
    float v = 1.0;
    for (int i = 0; i < k; ++i)
        v = v * float(n - i) / float(i + 1);
    return v / exp2(float(n));
}

void main()
{
    ivec2 at = ivec2(quadTexCoord * vec2(textureSize(PreviousTarget, 0)));
    vec4 centre = texelFetch(PreviousTarget, at, 0);
    vec3 filtered = vec3(0.0);
#if KERNEL_KIND >= 8
    const int width = KERNEL_KIND == 8 ? 3 : (KERNEL_KIND == 9 ? 5 : 7);
    const int reach = width / 2;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            filtered += Binomial(width - 1, dx + reach) * Binomial(width - 1, dy + reach) * Source(at + ivec2(dx, dy));
#else
#if KERNEL_KIND == 1
    const float k[9] = float[9](-1.0, 0.0, 1.0, -2.0, 0.0, 2.0, -1.0, 0.0, 1.0);
#elif KERNEL_KIND == 2
    const float k[9] = float[9](-1.0, -2.0, -1.0, 0.0, 0.0, 0.0, 1.0, 2.0, 1.0);
#elif KERNEL_KIND == 3
    const float k[9] = float[9](0.0, 1.0, 0.0, 1.0, -4.0, 1.0, 0.0, 1.0, 0.0);
#elif KERNEL_KIND == 4
    const float k[9] = float[9](1.0, 1.0, 1.0, 1.0, -8.0, 1.0, 1.0, 1.0, 1.0);
#elif KERNEL_KIND == 5
    const float k[9] = float[9](1.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0);
#elif KERNEL_KIND == 6
    const float k[9] = float[9](0.0, -1.0, 0.0, -1.0, 5.0, -1.0, 0.0, -1.0, 0.0);
#else
    const float k[9] = float[9](1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0,
                                1.0 / 9.0, 1.0 / 9.0);
#endif
    // Rows top first: the picture's rows run upwards here.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            filtered += k[(1 - dy) * 3 + dx + 1] * Source(at + ivec2(dx, dy));
#if KERNEL_KIND <= 5
    filtered = abs(filtered);
#endif
#endif
    vec3 source = Source(at);
#if defined(COMBINE_ADD)
    vec3 result = source + addIntensity * max(filtered - vec3(addThreshold), vec3(0.0));
#elif defined(COMBINE_MEAN)
    vec3 result = 0.5 * (source + filtered);
#else
    vec3 result = filtered;
#endif
    fragColour = vec4(result, centre.a);
}
