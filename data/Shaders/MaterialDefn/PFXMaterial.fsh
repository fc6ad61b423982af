// PFXMaterial: the particle's colour (from its record, through the vertex
// stage) times texture0; the particle list blends it over the scene.

uniform sampler2D texture0;

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo *= texture(texture0, vTexCoord0);
    return surface;
}
