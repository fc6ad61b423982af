// FXCorona (Direct3D 11): the OpenGL segment's light coronas from the vertex
// number of the attribute-less setup and FXCoronaData (three vectors a
// corona: colour; object size, multiply distance, maximum size multiplier;
// drawn position): vertex 6 c + k is corner k of a quad facing the camera,
// its half side the object size grown with the eye's distance. Past the
// block's end a record makes no triangle.

#if defined(VCX_NO_VERTEX)
#define CORONA_VERTEX_ID int(vin.vertexId)
// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX
#else
#define CORONA_VERTEX_ID 0
#endif

#define CORONA_RECORD_VECTORS 1023
#define CORONA_LEAST_SPAN 0.005

StdUniformBlock(FXCoronaData)
{
    float4 coronaRecords[CORONA_RECORD_VECTORS];
};

void CoronaEditVertex(int vertexId, inout float3 position, inout float3 normal, inout float4 colour,
                      inout float2 texCoord0)
{
    int corona = vertexId / 6;
    int k = vertexId - 6 * corona;
    int r = 3 * corona;
    if (r + 2 >= CORONA_RECORD_VECTORS) {
        position = float3(0.0, 0.0, 0.0);
        return;
    }
    float4 sizes = coronaRecords[r + 1];
    float3 centre = coronaRecords[r + 2].xyz;
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    float2 corner = float2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = float2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
    // The view's axes in the node's space: the first two rows of modelView.
    float3 right = normalize(modelView[0].xyz);
    float3 up = normalize(modelView[1].xyz);
    float distance = length(objectCameraPosition.xyz - centre);
    float growth = clamp(distance / max(sizes.y, 1e-3), 1.0, max(sizes.z, 1.0));
    // At least CORONA_LEAST_SPAN of the distance, so a lamp shows from afar.
    float halfSide = max(sizes.x * growth, CORONA_LEAST_SPAN * distance);
    // Its half side nearer the eye than its point, so the mesh the light
    // stands on does not cut into its glow.
    float3 toEye = normalize(objectCameraPosition.xyz - centre);
    position = centre + halfSide * toEye + corner.x * halfSide * right + corner.y * halfSide * up;
    normal = toEye;
    colour = coronaRecords[r];
}

#define EditVertex(position, normal, colour, texCoord0) \
    CoronaEditVertex(CORONA_VERTEX_ID, position, normal, colour, texCoord0)
