// BasicUnlit: vertex colour, times texture0 (USE_TEX0; DISABLE_LAYER0 leaves
// the texture out), plus the emissive colour (USE_EMISSIVE).

#if defined(USE_EMISSIVE)
StdUniformBlock(EmissiveData)
{
    vec4 emissive;
};
#endif

#if defined(USE_TEX0) || defined(DISABLE_LAYER0)
uniform sampler2D texture0;
#endif

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
#if defined(USE_TEX0) && !defined(DISABLE_LAYER0)
    surface.albedo *= texture(texture0, vTexCoord0);
#endif
#if defined(USE_EMISSIVE)
    surface.emissive = emissive.rgb;
#endif
    return surface;
}
