// PFXMaterial (Direct3D 11): particle quads built from the records of
// PFXParticleData, six vertices a particle: vertex 6 p + k is corner k of
// particle p (the vertex number of the attribute-less setup). The records
// and the quads are the OpenGL segment's: PFX_STREAKS 64-byte streaks, else
// 48-byte squares facing the camera (PFX_ROTATE turned) or, with
// PFX_AUTO_FACING, in the userRotation plane; mirrored when seen from behind.

#if defined(VCX_NO_VERTEX)
#define PFX_VERTEX_ID int(vin.vertexId)
// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX
#else
#define PFX_VERTEX_ID 0
#endif

#define PFX_RECORD_VECTORS 1024

StdUniformBlock(PFXParticleData)
{
    float4 pfxRecords[PFX_RECORD_VECTORS];
};

#if defined(PFX_AUTO_FACING)
StdUniformBlock(MaterialData)
{
    float4x4 userRotation;
};
#endif

float3 PFXCorner(float3 centre, float3 axisX, float3 axisY, float2 corner)
{
    if (dot(cross(axisX, axisY), objectCameraPosition.xyz - centre) < 0.0)
        axisX = -axisX;
    return centre + corner.x * axisX + corner.y * axisY;
}

void PFXEditVertex(int vertexId, inout float3 position, inout float3 normal, inout float4 colour,
                   inout float2 texCoord0)
{
    int particle = vertexId / 6;
    int k = vertexId - 6 * particle;
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    float2 corner = float2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = float2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
    // The view's axes in the node's space: the first two rows of modelView.
    float3 right = normalize(modelView[0].xyz);
    float3 up = normalize(modelView[1].xyz);
#if defined(PFX_STREAKS)
    int r = 4 * particle;
    float3 head = pfxRecords[r].xyz;
    float3 streak = pfxRecords[r + 1].xyz;
    float3 side = pfxRecords[r + 2].xyz;
    colour = pfxRecords[r + 3];
    position = PFXCorner(head + 0.5 * streak, side, -0.5 * streak, corner);
    normal = normalize(objectCameraPosition.xyz - head);
#else
    int r = 3 * particle;
    float3 centre = pfxRecords[r].xyz;
    float size = pfxRecords[r + 1].x;
    float s = pfxRecords[r + 1].z;
    float co = pfxRecords[r + 1].w;
    colour = pfxRecords[r + 2];
#if defined(PFX_ROTATE) || defined(PFX_AUTO_FACING)
    float2 axisX = float2(co, s) * size;
    float2 axisY = float2(-s, co) * size;
#else
    float2 axisX = float2(size, 0.0);
    float2 axisY = float2(0.0, size);
#endif
#if defined(PFX_AUTO_FACING)
    float3 planeX = mul(userRotation, float4(axisX, 0.0, 0.0)).xyz;
    float3 planeY = mul(userRotation, float4(axisY, 0.0, 0.0)).xyz;
#else
    float3 planeX = axisX.x * right + axisX.y * up;
    float3 planeY = axisY.x * right + axisY.y * up;
#endif
    position = PFXCorner(centre, planeX, planeY, corner);
    normal = normalize(objectCameraPosition.xyz - centre);
#endif
}

#define EditVertex(position, normal, colour, texCoord0) \
    PFXEditVertex(PFX_VERTEX_ID, position, normal, colour, texCoord0)
