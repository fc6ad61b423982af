// QuadBlit (Direct3D 11): copies texture0 over the quad. DO_COLOR scales it
// by the quad colour, DO_MASKED uses only its alpha to mask the quad colour,
// MULTISAMPLED averages the samples of a multisampled texture and USE_LAYERS
// reads the layer named by the quad's parameter.

StdUniformBlock(BlitData)
{
    float4 blitColour;
    float blitValue;
    float blitParameter;
    int blitSamples;
};

#if defined(MULTISAMPLED) && defined(USE_LAYERS)
Texture2DMSArray<float4> texture0 : register(t0);
#elif defined(MULTISAMPLED)
Texture2DMS<float4> texture0 : register(t0);
#elif defined(USE_LAYERS)
Texture2DArray texture0 : register(t0);
#else
Texture2D texture0 : register(t0);
#endif
SamplerState sampler0 : register(s0);

struct QuadVertexToFragment
{
    float4 position : SV_POSITION;
    float2 quadTexCoord : TEXCOORD0;
};

float4 ReadSource(float2 uv)
{
#if defined(MULTISAMPLED)
    int samples = max(blitSamples, 1);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    uint width, height, elements, count;
#if defined(USE_LAYERS)
    texture0.GetDimensions(width, height, elements, count);
    int3 texel = int3(int2(uv * float2(width, height)), int(blitParameter));
#else
    texture0.GetDimensions(width, height, count);
    int2 texel = int2(uv * float2(width, height));
#endif
    for (int i = 0; i < samples; ++i)
        sum += texture0.Load(texel, i);
    return sum / float(samples);
#elif defined(USE_LAYERS)
    return texture0.Sample(sampler0, float3(uv, blitParameter));
#else
    return texture0.Sample(sampler0, uv);
#endif
}

float4 main(QuadVertexToFragment fin) : SV_Target
{
    float4 source = ReadSource(fin.quadTexCoord);
#if defined(DO_MASKED)
    return float4(blitColour.rgb, blitColour.a * source.a);
#elif defined(DO_COLOR)
    return source * blitColour;
#else
    return source;
#endif
}
