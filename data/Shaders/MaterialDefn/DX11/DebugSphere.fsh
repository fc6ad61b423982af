// DebugSphere (Direct3D 11): a debug sphere in its emissive colour.

StdUniformBlock(SphereData)
{
    float4 emissive;
    float4 centre;
    float4 radius;
};

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo = float4(emissive.rgb, 1.0);
    return surface;
}
