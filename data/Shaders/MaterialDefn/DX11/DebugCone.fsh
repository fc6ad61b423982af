// DebugCone (Direct3D 11): a debug shape in its emissive colour.

StdUniformBlock(ConeData)
{
    float4 centre;
    float4 emissive;
    float4 axis0;
    float4 axis1;
    float4 axis2;
};

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo = float4(emissive.rgb, 1.0);
    return surface;
}
