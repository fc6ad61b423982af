// DepthOnly (Direct3D 11): the pixel stage of depth and shadow-map programs,
// present only for masked materials (and on devices that need one):
// coverage below one half writes no depth.

float4 main(VertexToFragment fin) : SV_Target
{
#if defined(DO_MASKED)
    StdSurface surface = MaterialSurface(fin);
    if (surface.albedo.a < 0.5)
        discard;
#endif
    return float4(1.0, 1.0, 1.0, 1.0);
}
