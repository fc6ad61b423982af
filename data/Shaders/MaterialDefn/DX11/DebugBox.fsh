// DebugBox (Direct3D 11): a debug shape in its emissive colour; GEN_CUBE_MAP
// (the lit cube-map box) shows the cube texture (register 1) in the
// direction from its centre.

StdUniformBlock(BoxData)
{
    float4 centre;
    float4 emissive;
    float4 axis0;
    float4 axis1;
    float4 axis2;
};

#if defined(GEN_CUBE_MAP)
StdUniformBlock(MaterialData)
{
    float4 matDiffuse;
    float4 matSpecular;
    float specPower;
};
TextureCube cubeTex : register(t1);
SamplerState cubeTexSampler : register(s1);
#endif

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
    surface.albedo = float4(emissive.rgb, 1.0);
#if defined(GEN_CUBE_MAP)
    surface.albedo =
        matDiffuse * cubeTex.Sample(cubeTexSampler, StdSafeNormalize(fin.vObjectPosition - centre.xyz));
#endif
    return surface;
}
