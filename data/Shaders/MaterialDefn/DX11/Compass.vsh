// Compass (Direct3D 11): the OpenGL segment's four-pointed star, 12 vertices
// from the vertex number of the attribute-less setup: triangle k is the point
// towards north (+y), east, south and west, compassSize metres long, the
// north point red, all times compassColor.

#if defined(VCX_NO_VERTEX)
#define COMPASS_VERTEX_ID int(vin.vertexId)
// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX
#else
#define COMPASS_VERTEX_ID 0
#endif

StdUniformBlock(MaterialData)
{
    float4 compassColor;
    float compassSize;
};

void CompassEditVertex(int vertexId, inout float3 position, inout float3 normal, inout float4 colour,
                       inout float2 texCoord0)
{
    int arm = vertexId / 3;
    int k = vertexId - 3 * arm;
    float a = 1.5707964 * float(arm);
    float2 along = float2(sin(a), cos(a));
    float2 side = float2(cos(a), -sin(a)) * (0.3 * compassSize);
    float2 at = k == 0 ? along * compassSize : (k == 1 ? -side : side);
    position = float3(at, 0.05);
    normal = float3(0.0, 0.0, 1.0);
    texCoord0 = at / (2.0 * max(compassSize, 1e-6)) + 0.5;
    colour = (arm == 0 ? float4(1.0, 0.15, 0.1, 1.0) : float4(1.0, 1.0, 1.0, 1.0)) * compassColor;
}

#define EditVertex(position, normal, colour, texCoord0) \
    CompassEditVertex(COMPASS_VERTEX_ID, position, normal, colour, texCoord0)
