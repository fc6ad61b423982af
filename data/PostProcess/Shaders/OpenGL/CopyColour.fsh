// The view's colour as it is (ALPHA_ONE: opaque), the picture the effects
// after it read. A multisampled view (NUM_SAMPLES) is resolved here: each
// pixel the mean of its samples, so the passes after it read one texture
// of single samples.

#if defined(NUM_SAMPLES)
uniform sampler2DMS ColorTarget0;
#else
uniform sampler2D ColorTarget0;
#endif

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
#if defined(NUM_SAMPLES)
    ivec2 size = textureSize(ColorTarget0);
    ivec2 at = clamp(ivec2(quadTexCoord * vec2(size)), ivec2(0), size - ivec2(1));
    vec4 source = vec4(0.0);
    for (int i = 0; i < NUM_SAMPLES; ++i)
        source += texelFetch(ColorTarget0, at, i);
    source /= float(NUM_SAMPLES);
#else
    vec4 source = texture(ColorTarget0, quadTexCoord);
#endif
#if defined(ALPHA_ONE)
    source.a = 1.0;
#endif
    fragColour = source;
}
