// QuadBlit: copies texture0 over the quad. DO_COLOR scales it by the quad
// colour, DO_MASKED uses only its alpha to mask the quad colour,
// MULTISAMPLED averages the samples of a multisampled texture and USE_LAYERS
// reads the layer named by the quad's parameter.

layout(std140) uniform BlitData
{
    vec4 blitColour;
    float blitValue;
    float blitParameter;
    int blitSamples;
};

#if defined(MULTISAMPLED) && defined(USE_LAYERS)
uniform sampler2DMSArray texture0;
#elif defined(MULTISAMPLED)
uniform sampler2DMS texture0;
#elif defined(USE_LAYERS)
uniform sampler2DArray texture0;
#else
uniform sampler2D texture0;
#endif

in vec2 quadTexCoord;
out vec4 fragColour;

vec4 ReadSource()
{
#if defined(MULTISAMPLED)
    int samples = max(blitSamples, 1);
    vec4 sum = vec4(0.0);
#if defined(USE_LAYERS)
    ivec2 size = textureSize(texture0).xy;
    ivec3 texel = ivec3(ivec2(quadTexCoord * vec2(size)), int(blitParameter));
#else
    ivec2 size = textureSize(texture0);
    ivec2 texel = ivec2(quadTexCoord * vec2(size));
#endif
    for (int i = 0; i < samples; ++i)
        sum += texelFetch(texture0, texel, i);
    return sum / float(samples);
#elif defined(USE_LAYERS)
    return texture(texture0, vec3(quadTexCoord, blitParameter));
#else
    return texture(texture0, quadTexCoord);
#endif
}

void main()
{
    vec4 source = ReadSource();
#if defined(DO_MASKED)
    fragColour = vec4(blitColour.rgb, blitColour.a * source.a);
#elif defined(DO_COLOR)
    fragColour = source * blitColour;
#else
    fragColour = source;
#endif
}
