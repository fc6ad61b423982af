// SecndPassLight: the output of the additive point and spot light passes:
// only the light's own contribution, faded by fog like the main pass; a
// draw without a light keeps the surface's colour.

void main()
{
    StdSurface surface = MaterialSurface();
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
    vec3 colour = vec3(0.0);
#if !defined(LIGHT_TYPE_MAIN) && !defined(LIGHT_TYPE_POINT) && !defined(LIGHT_TYPE_SPOT)
    // Drawn without a light (the particle list): the surface's own colour.
    colour = surface.albedo.rgb + surface.emissive;
#endif
#if defined(CFG_GEN_LIGHTING) && (defined(LIGHT_TYPE_POINT) || defined(LIGHT_TYPE_SPOT))
    colour = StdLightSecondPass(surface, vObjectNormal, vObjectPosition);
#endif
    colour *= StdFogFactor(length(vViewPosition));
    fragColour = vec4(colour, surface.albedo.a);
}
