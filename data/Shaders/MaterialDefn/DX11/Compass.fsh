// Compass (Direct3D 11): the figure in the colour its vertex stage gives.

StdSurface MaterialSurface(VertexToFragment fin)
{
    return StdDefaultSurface(fin);
}
