// Compass: the figure in the colour its vertex stage gives.

StdSurface MaterialSurface()
{
    return StdDefaultSurface();
}
