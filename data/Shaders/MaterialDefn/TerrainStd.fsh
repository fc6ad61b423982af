// TerrainStd: ground: the main texture over the material colours, its
// coverage the vertex colour's alpha (a blending layer's weight);
// DO_SIMPLE_BUMP tilts the normal by the bump texture.

StdUniformBlock(MaterialData)
{
    vec4 matDiffuse;
    vec4 matSpecular;
    float specPower;
};

uniform sampler2D texMain;
#if defined(DO_SIMPLE_BUMP)
uniform sampler2D texBump;
#endif

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo = matDiffuse * texture(texMain, vTexCoord0);
    surface.albedo.a *= vColour.a;
#if defined(DO_SIMPLE_BUMP)
    vec2 slope = texture(texBump, vTexCoord0).xy * 2.0 - 1.0;
    surface.normal = StdSafeNormalize(surface.normal + vec3(slope, 0.0));
#endif
    surface.specular = matSpecular.rgb;
    surface.specularPower = specPower;
    return surface;
}
