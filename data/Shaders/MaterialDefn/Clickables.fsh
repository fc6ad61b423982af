// Clickables: a circle is the disc inside its square, its rim darker; an
// arrow keeps its colour.

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
#if !defined(CLICKABLES_ARROWS)
    vec2 d = vTexCoord0 * 2.0 - 1.0;
    float r = dot(d, d);
    if (r > 1.0)
        discard;
    if (r > 0.64)
        surface.albedo.rgb *= 0.5;
#endif
    return surface;
}
