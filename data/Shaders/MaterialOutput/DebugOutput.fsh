// DebugOutput: flat debug drawing, every fragment in the node's debug
// colour.

void main()
{
    StdSurface surface = MaterialSurface();
#if defined(DO_MASKED)
    if (surface.albedo.a < 0.5)
        discard;
#endif
#if defined(DEBUG_FLAT_COLOR)
    fragColour = debugColour;
#else
    fragColour = surface.albedo;
#endif
}
