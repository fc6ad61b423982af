// Clickables (Direct3D 11): the OpenGL segment's spline-point markers from
// the vertex number of the attribute-less setup and ClickablesDataBlock:
// circles of 6 vertices (record (x, y, z, kind), a square of half side
// size / 2 facing the camera, turned by rotation), CLICKABLES_ARROWS of 12
// (records (ground, height difference) and (point, kind): a shaft and a head
// facing the camera, the last three vertices none). Past the block's end a
// record makes no triangle. Kinds 0 to 3: yellow, cyan, red, green.

#if defined(VCX_NO_VERTEX)
#define CLICKABLES_VERTEX_ID int(vin.vertexId)
// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX
#else
#define CLICKABLES_VERTEX_ID 0
#endif

#define CLICKABLES_RECORD_VECTORS 1024

StdUniformBlock(ClickablesDataBlock)
{
    float4 clickRecords[CLICKABLES_RECORD_VECTORS];
};

#if !defined(CLICKABLES_ARROWS)
StdUniformBlock(MaterialData)
{
    float2 rotation;
    float size;
};
#endif

float4 ClickablesKindColour(float kind)
{
    if (kind > 2.5)
        return float4(0.2, 1.0, 0.3, 1.0);
    if (kind > 1.5)
        return float4(1.0, 0.2, 0.2, 1.0);
    if (kind > 0.5)
        return float4(0.1, 0.8, 1.0, 1.0);
    return float4(1.0, 0.85, 0.1, 1.0);
}

void ClickablesEditVertex(int vertexId, inout float3 position, inout float3 normal, inout float4 colour,
                          inout float2 texCoord0)
{
    // The view's axes in the node's space: the first two rows of modelView.
    float3 right = normalize(modelView[0].xyz);
    float3 up = normalize(modelView[1].xyz);
#if !defined(CLICKABLES_ARROWS)
    int circle = vertexId / 6;
    int k = vertexId - 6 * circle;
    if (circle >= CLICKABLES_RECORD_VECTORS) {
        position = float3(0.0, 0.0, 0.0);
        return;
    }
    float4 record = clickRecords[circle];
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    float2 corner = float2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = 0.5 + 0.5 * corner;
    float halfSide = 0.5 * size;
    float2 axisX = float2(rotation.y, rotation.x) * halfSide;
    float2 axisY = float2(-rotation.x, rotation.y) * halfSide;
    float3 planeX = axisX.x * right + axisX.y * up;
    float3 planeY = axisY.x * right + axisY.y * up;
    position = record.xyz + corner.x * planeX + corner.y * planeY;
    normal = normalize(objectCameraPosition.xyz - record.xyz);
    colour = ClickablesKindColour(record.w);
#else
    int arrow = vertexId / 12;
    int k = vertexId - 12 * arrow;
    if (2 * arrow + 1 >= CLICKABLES_RECORD_VECTORS || k >= 9) {
        position = float3(0.0, 0.0, 0.0);
        return;
    }
    float3 ground = clickRecords[2 * arrow].xyz;
    float4 tip = clickRecords[2 * arrow + 1];
    float3 axis = tip.xyz - ground;
    float span = max(sqrt(dot(axis, axis)), 1e-4);
    float3 along = axis / span;
    float3 across = cross(along, objectCameraPosition.xyz - ground);
    across = dot(across, across) > 1e-8 ? normalize(across) : right;
    float head = min(0.8, span);
    float3 foot = tip.xyz - along * head;
    float3 shaft = across * 0.12;
    float3 wing = across * 0.45;
    float3 corners[9] = {ground - shaft, ground + shaft, foot + shaft, ground - shaft, foot + shaft, foot - shaft,
                         foot - wing, foot + wing, tip.xyz};
    position = corners[k];
    // u across the arrow, v from the ground (0) to the tip (1).
    float footV = (span - head) / span;
    float2 uvs[9] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(1.0, footV), float2(0.0, 0.0), float2(1.0, footV),
                     float2(0.0, footV), float2(0.0, footV), float2(1.0, footV), float2(0.5, 1.0)};
    texCoord0 = uvs[k];
    normal = normalize(objectCameraPosition.xyz - position);
    colour = ClickablesKindColour(tip.w);
#endif
}

#define EditVertex(position, normal, colour, texCoord0) \
    ClickablesEditVertex(CLICKABLES_VERTEX_ID, position, normal, colour, texCoord0)
