// Clickables: a circle is the disc inside its square, its rim darker, times
// texture0 turned with it (its clear texels cut away); an arrow is its colour
// times texture0 (u across the arrow, v from the ground to the tip).

uniform sampler2D texture0;

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    vec4 texel = texture(texture0, vTexCoord0);
#if !defined(CLICKABLES_ARROWS)
    vec2 d = vTexCoord0 * 2.0 - 1.0;
    float r = dot(d, d);
    if (r > 1.0 || texel.a < 0.5)
        discard;
    if (r > 0.64)
        surface.albedo.rgb *= 0.5;
#endif
    surface.albedo.rgb *= texel.rgb;
    return surface;
}
