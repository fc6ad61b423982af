// PFXMaterial (Direct3D 11): the particle's colour times texture0 (the
// texture and its sampler share register 0); the particle list blends it.

Texture2D texture0 : register(t0);
SamplerState texture0Sampler : register(s0);

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo *= texture0.Sample(texture0Sampler, fin.vTexCoord0);
    return surface;
}
