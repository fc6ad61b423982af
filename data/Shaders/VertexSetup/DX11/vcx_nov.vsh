// Vertex setup nov (Direct3D 11): no vertex data; the corners of a strip of
// four come from the vertex number.

#define VCX_NO_VERTEX 1

struct StdVertexInput
{
    uint vertexId : SV_VertexID;
    ANIMATION_DECL
};
