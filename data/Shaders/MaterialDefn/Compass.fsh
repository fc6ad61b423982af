// Compass: the figure in the colour its vertex stage gives, times its face
// (texture0: each point lit on one side of its spine, shaded on the other)
// and its outline (texture1), both laid over the figure's square.

uniform sampler2D texture0;
uniform sampler2D texture1;

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo *= texture(texture0, vTexCoord0) * texture(texture1, vTexCoord0);
    return surface;
}
