// FXCorona (Direct3D 11): the corona's colour (alpha its brightness) times
// texture0; the chunk's blend override adds it to what lies behind. The
// texture shares register 0 with its sampler.

Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0);
    return surface;
}
