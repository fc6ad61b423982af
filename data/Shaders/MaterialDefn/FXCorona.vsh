// FXCorona: light coronas, nothing read from a vertex buffer; the records
// come from FXCoronaData, three vec4s a corona (colour; object size,
// multiply distance, maximum size multiplier; drawn position). Vertex
// 6 c + k is corner k of corona c's quad: it faces the camera round the
// position, its half side the object size grown with the eye's distance
// (distance / multiply distance, from 1 up to the maximum size multiplier)
// but at least 0.005 of that distance, standing that half side nearer the
// eye. A record past the block's end
// makes no triangle.

// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX

#define CORONA_RECORD_VECTORS 1023
#define CORONA_LEAST_SPAN 0.005

StdUniformBlock(FXCoronaData)
{
    vec4 coronaRecords[CORONA_RECORD_VECTORS];
};

void EditVertex(inout vec3 position, inout vec3 normal, inout vec4 colour, inout vec2 texCoord0)
{
    int corona = gl_VertexID / 6;
    int k = gl_VertexID - 6 * corona;
    int r = 3 * corona;
    if (r + 2 >= CORONA_RECORD_VECTORS) {
        position = vec3(0.0);
        return;
    }
    vec4 sizes = coronaRecords[r + 1];
    vec3 centre = coronaRecords[r + 2].xyz;
    // Triangles (0, 1, 2) and (0, 2, 3) of the corners counter-clockwise
    // from the lower left, as the camera sees them.
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    vec2 corner = vec2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = vec2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
    // The view's axes in the node's space.
    vec3 right = normalize(vec3(modelView[0][0], modelView[1][0], modelView[2][0]));
    vec3 up = normalize(vec3(modelView[0][1], modelView[1][1], modelView[2][1]));
    float distance = length(objectCameraPosition.xyz - centre);
    float growth = clamp(distance / max(sizes.y, 1e-3), 1.0, max(sizes.z, 1.0));
    // At least CORONA_LEAST_SPAN of the distance, so a lamp shows from afar.
    float halfSide = max(sizes.x * growth, CORONA_LEAST_SPAN * distance);
    // Its half side nearer the eye than its point, so the mesh the light
    // stands on does not cut into its glow.
    vec3 toEye = normalize(objectCameraPosition.xyz - centre);
    position = centre + halfSide * toEye + corner.x * halfSide * right + corner.y * halfSide * up;
    normal = toEye;
    colour = coronaRecords[r];
}
