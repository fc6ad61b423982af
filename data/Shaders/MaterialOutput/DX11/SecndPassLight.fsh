// SecndPassLight (Direct3D 11): the output of the additive point and spot
// light passes: only the light's own contribution, faded by fog like the
// main pass; a draw without a light keeps the surface's colour.

float4 main(VertexToFragment fin) : SV_Target
{
    StdSurface surface = MaterialSurface(fin);
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
    float3 colour = float3(0.0, 0.0, 0.0);
#if !defined(LIGHT_TYPE_MAIN) && !defined(LIGHT_TYPE_POINT) && !defined(LIGHT_TYPE_SPOT)
    // Drawn without a light (the particle list): the surface's own colour.
    colour = surface.albedo.rgb + surface.emissive;
#endif
#if defined(CFG_GEN_LIGHTING) && (defined(LIGHT_TYPE_POINT) || defined(LIGHT_TYPE_SPOT))
    colour = StdLightSecondPass(surface, fin.vObjectNormal, fin.vObjectPosition);
#endif
    colour *= StdFogFactor(length(fin.vViewPosition));
    return float4(colour, surface.albedo.a);
}
