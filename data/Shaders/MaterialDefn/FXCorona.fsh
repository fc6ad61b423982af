// FXCorona: the corona's colour (from its record, through the vertex stage;
// alpha its brightness) times texture0; the chunk's blend override adds it
// to what lies behind.

uniform sampler2D texture0;

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo *= texture(texture0, vTexCoord0);
    return surface;
}
