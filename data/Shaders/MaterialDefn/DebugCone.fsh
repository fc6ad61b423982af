// DebugCone: a debug shape in its emissive colour.

StdUniformBlock(ConeData)
{
    vec4 centre;
    vec4 emissive;
    vec4 axis0;
    vec4 axis1;
    vec4 axis2;
};


StdSurface MaterialSurface()
{
    StdSurface surface = StdDefaultSurface();
    surface.albedo = vec4(emissive.rgb, 1.0);

    return surface;
}
