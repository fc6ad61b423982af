// DepthOnly: the fragment stage of depth and shadow-map programs, present
// only for masked materials (and on devices that need one): coverage below
// one half writes no depth.

void main()
{
#if defined(DO_MASKED)
    StdSurface surface = MaterialSurface();
    if (surface.albedo.a < 0.5)
        discard;
#endif
    fragColour = vec4(1.0);
}
