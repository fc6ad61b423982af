// Compass (Direct3D 11): the figure in the colour its vertex stage gives,
// times its face (texture0) and its outline (texture1); each texture shares
// its register with its sampler.

Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);
Texture2D texture1 : register(t1);
SamplerState texture1Sampler : register(s1);

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0) * texture1.Sample(texture1Sampler, fin.vTexCoord0);
    return surface;
}
