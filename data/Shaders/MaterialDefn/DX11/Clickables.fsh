// Clickables (Direct3D 11): a circle is the disc inside its square, its rim
// darker, times texture0 turned with it (its clear texels cut away); an arrow
// is its colour times texture0. The texture shares register 0 with its sampler.

Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    float4 texel = texture0.Sample(texture0Sampler, fin.vTexCoord0);
#if !defined(CLICKABLES_ARROWS)
    float2 d = fin.vTexCoord0 * 2.0 - 1.0;
    float r = dot(d, d);
    if (r > 1.0 || texel.a < 0.5)
        discard;
    if (r > 0.64)
        surface.albedo.rgb *= 0.5;
#endif
    surface.albedo.rgb *= texel.rgb;
    return surface;
}
