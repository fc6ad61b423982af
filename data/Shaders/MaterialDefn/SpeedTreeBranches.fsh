// SpeedTreeBranches: vegetation: the diffuse map with its alpha as coverage,
// scaled by the alpha mask scalar, and the material's first colour.

StdUniformBlock(SpeedTreeLightingData)
{
    vec4 g_vMaterial0;
    vec4 g_vMaterial1;
    vec4 g_vMaterial2;
    vec4 g_vMaterial3;
    vec4 g_vMaterial4;
    vec4 g_vAlphaMaskScalar;
    vec4 g_vLodProfile;
    vec4 g_vLodProfile2;
    vec4 g_vHasDetailLayer;
};

uniform sampler2D DiffuseMap;

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    vec4 diffuse = texture(DiffuseMap, vTexCoord0);
    surface.albedo = vec4(diffuse.rgb * g_vMaterial0.rgb, StdSaturate(diffuse.a * max(g_vAlphaMaskScalar.x, 1.0)));
    return surface;
}
