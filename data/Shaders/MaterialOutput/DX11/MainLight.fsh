// MainLight (Direct3D 11): the output of the main passes. The material gives
// its surface; lit materials are lit by the main light (CFG_GEN_LIGHTING),
// unlit ones keep their colour; then fog, and alpha testing for masked
// materials.

float4 main(VertexToFragment fin) : SV_Target
{
    StdSurface surface = MaterialSurface(fin);
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
#if defined(CFG_GEN_LIGHTING)
    float3 colour = StdLightMain(surface, fin.vViewPosition);
#else
    float3 colour = surface.albedo.rgb + surface.emissive;
#endif
#if defined(DEBUG_UNLIT)
    colour = surface.albedo.rgb;
#endif
    colour *= StdFogFactor(length(fin.vViewPosition));
    return float4(colour, surface.albedo.a);
}
