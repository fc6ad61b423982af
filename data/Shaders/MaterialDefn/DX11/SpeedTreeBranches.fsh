// SpeedTreeBranches (Direct3D 11): vegetation: the diffuse map (register 0) with its
// alpha as coverage, scaled by the alpha mask scalar, and the material's
// first colour.

StdUniformBlock(SpeedTreeLightingData)
{
    float4 g_vMaterial0;
    float4 g_vMaterial1;
    float4 g_vMaterial2;
    float4 g_vMaterial3;
    float4 g_vMaterial4;
    float4 g_vAlphaMaskScalar;
    float4 g_vLodProfile;
    float4 g_vLodProfile2;
    float4 g_vHasDetailLayer;
};

Texture2D DiffuseMap : register(t0);
SamplerState DiffuseMapSampler : register(s0);

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    float4 diffuse = DiffuseMap.Sample(DiffuseMapSampler, fin.vTexCoord0);
    surface.albedo =
        float4(diffuse.rgb * g_vMaterial0.rgb, StdSaturate(diffuse.a * max(g_vAlphaMaskScalar.x, 1.0)));
    return surface;
}
