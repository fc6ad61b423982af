// StdLight: the standard lit surface: texture0 (USE_TEX0) over the vertex
// colour and the material colours; DO_SIMPLE_BUMP tilts the normal by the
// bump texture's slope.

StdUniformBlock(MaterialData)
{
    vec4 matDiffuse;
    vec4 matSpecular;
    float specPower;
};

#if defined(USE_TEX0)
uniform sampler2D texture0;
#endif
#if defined(DO_SIMPLE_BUMP)
uniform sampler2D texBump;
#endif

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo *= matDiffuse;
#if defined(USE_TEX0)
    surface.albedo *= texture(texture0, vTexCoord0);
#endif
#if defined(DO_SIMPLE_BUMP)
    vec2 slope = texture(texBump, vTexCoord0).xy * 2.0 - 1.0;
    surface.normal = StdSafeNormalize(surface.normal + vec3(slope, 0.0));
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
