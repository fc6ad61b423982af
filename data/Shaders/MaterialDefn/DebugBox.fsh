// DebugBox: a debug shape in its emissive colour; GEN_CUBE_MAP (the
// lit cube-map box) shows the cube texture in the direction from its centre.

StdUniformBlock(BoxData)
{
    vec4 centre;
    vec4 emissive;
    vec4 axis0;
    vec4 axis1;
    vec4 axis2;
};

#if defined(GEN_CUBE_MAP)
StdUniformBlock(MaterialData)
{
    vec4 matDiffuse;
    vec4 matSpecular;
    float specPower;
};
uniform samplerCube cubeTex;
#endif

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo = vec4(emissive.rgb, 1.0);
#if defined(GEN_CUBE_MAP)
    surface.albedo = matDiffuse * texture(cubeTex, StdSafeNormalize(vObjectPosition - centre.xyz));
#endif
    return surface;
}
