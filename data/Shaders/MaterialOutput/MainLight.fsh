// MainLight: the output of the main passes. The material gives its surface;
// lit materials are lit by the main light (CFG_GEN_LIGHTING), unlit ones
// keep their colour; then fog, and alpha testing for masked materials.

void main()
{
    StdSurface surface = MaterialSurface();
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
#if defined(CFG_GEN_LIGHTING)
    vec3 colour = StdLightMain(surface, vViewPosition);
#else
    vec3 colour = surface.albedo.rgb + surface.emissive;
#endif
#if defined(DEBUG_UNLIT)
    colour = surface.albedo.rgb;
#endif
    colour *= StdFogFactor(length(vViewPosition));
    fragColour = vec4(colour, surface.albedo.a);
}
