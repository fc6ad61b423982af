// DebugSphere: a debug sphere in its emissive colour.

StdUniformBlock(SphereData)
{
    vec4 emissive;
    vec4 centre;
    vec4 radius;
};

StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo = vec4(emissive.rgb, 1.0);
    return surface;
}
