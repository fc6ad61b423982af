// Clickables (Direct3D 11): a circle is the disc inside its square, its rim
// darker; an arrow keeps its colour.

StdSurface MaterialSurface(VertexToFragment fin)
{
    StdSurface surface = StdDefaultSurface(fin);
#if !defined(CLICKABLES_ARROWS)
    float2 d = fin.vTexCoord0 * 2.0 - 1.0;
    float r = dot(d, d);
    if (r > 1.0)
        discard;
    if (r > 0.64)
        surface.albedo.rgb *= 0.5;
#endif
    return surface;
}
