// BasicLit: vertex colour times texture0 (USE_TEX0) and texture1 (when it
// has a second layer), with the material's diffuse and specular colours.

StdUniformBlock(MaterialData)
{
    vec4 matDiffuse;
    vec4 matSpecular;
    float specPower;
};

#if defined(USE_TEX0)
uniform sampler2D texture0;
#endif

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo *= matDiffuse;
#if defined(USE_TEX0)
    surface.albedo *= texture(texture0, vTexCoord0);
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
