// MainLight (Direct3D 11): the output of the main passes. The material gives
// its surface; unlit materials keep their colour (lit ones are not written
// for Direct3D 11 yet); then fog, and alpha testing for masked materials.

float4 main(VertexToFragment fin) : SV_Target
{
    StdSurface surface = MaterialSurface(fin);
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
    float3 colour = surface.albedo.rgb + surface.emissive;
#if defined(DEBUG_UNLIT)
    colour = surface.albedo.rgb;
#endif
    colour *= StdFogFactor(length(fin.vViewPosition));
    return float4(colour, surface.albedo.a);
}
