// Vertex setup nov: no vertex data; the vertex index places the vertex.

#define VCX_NO_VERTEX 1
