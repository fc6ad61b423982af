// Clickables: the route editor's spline-point markers, nothing read from a
// vertex buffer; the records come from ClickablesDataBlock.
// Circles (6 vertices each, two triangles): record i is the vec4 (x, y, z,
// kind); a square of half side size / 2 round it facing the camera, turned
// by rotation (sine, cosine); the fragment stage cuts the disc out of it.
// CLICKABLES_ARROWS (12 vertices each): record i is two vec4s (ground x, y,
// z, height difference; point x, y, z, kind); a shaft from the ground to the
// foot of the head and a head whose tip is the point, facing the camera; the
// last three vertices make no triangle. A record past the block's end makes
// no triangle either. Kinds 0 to 3 are yellow, cyan, red and green.

// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX

#define CLICKABLES_RECORD_VECTORS 1024

StdUniformBlock(ClickablesDataBlock)
{
    vec4 clickRecords[CLICKABLES_RECORD_VECTORS];
};

#if !defined(CLICKABLES_ARROWS)
StdUniformBlock(MaterialData)
{
    vec2 rotation;
    float size;
};
#endif

vec4 ClickablesKindColour(float kind)
{
    if (kind > 2.5)
        return vec4(0.2, 1.0, 0.3, 1.0);
    if (kind > 1.5)
        return vec4(1.0, 0.2, 0.2, 1.0);
    if (kind > 0.5)
        return vec4(0.1, 0.8, 1.0, 1.0);
    return vec4(1.0, 0.85, 0.1, 1.0);
}

void EditVertex(inout vec3 position, inout vec3 normal, inout vec4 colour, inout vec2 texCoord0)
{
    // The view's axes in the node's space.
    vec3 right = normalize(vec3(modelView[0][0], modelView[1][0], modelView[2][0]));
    vec3 up = normalize(vec3(modelView[0][1], modelView[1][1], modelView[2][1]));
#if !defined(CLICKABLES_ARROWS)
    int circle = gl_VertexID / 6;
    int k = gl_VertexID - 6 * circle;
    if (circle >= CLICKABLES_RECORD_VECTORS) {
        position = vec3(0.0);
        return;
    }
    vec4 record = clickRecords[circle];
    // Triangles (0, 1, 2) and (0, 2, 3) of the corners counter-clockwise
    // from the lower left.
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    vec2 corner = vec2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = 0.5 + 0.5 * corner;
    float halfSide = 0.5 * size;
    vec2 axisX = vec2(rotation.y, rotation.x) * halfSide;
    vec2 axisY = vec2(-rotation.x, rotation.y) * halfSide;
    vec3 planeX = axisX.x * right + axisX.y * up;
    vec3 planeY = axisY.x * right + axisY.y * up;
    position = record.xyz + corner.x * planeX + corner.y * planeY;
    normal = normalize(objectCameraPosition.xyz - record.xyz);
    colour = ClickablesKindColour(record.w);
#else
    int arrow = gl_VertexID / 12;
    int k = gl_VertexID - 12 * arrow;
    if (2 * arrow + 1 >= CLICKABLES_RECORD_VECTORS || k >= 9) {
        position = vec3(0.0);
        return;
    }
    vec3 ground = clickRecords[2 * arrow].xyz;
    vec4 tip = clickRecords[2 * arrow + 1];
    vec3 axis = tip.xyz - ground;
    float span = max(sqrt(dot(axis, axis)), 1e-4);
    vec3 along = axis / span;
    // Across the arrow, so that both triangles face the camera.
    vec3 across = cross(along, objectCameraPosition.xyz - ground);
    across = dot(across, across) > 1e-8 ? normalize(across) : right;
    float head = min(0.8, span);
    vec3 foot = tip.xyz - along * head;
    vec3 shaft = across * 0.12;
    vec3 wing = across * 0.45;
    vec3 corners[9] = vec3[9](ground - shaft, ground + shaft, foot + shaft, ground - shaft, foot + shaft, foot - shaft,
                              foot - wing, foot + wing, tip.xyz);
    position = corners[k];
    // u across the arrow, v from the ground (0) to the tip (1).
    float footV = (span - head) / span;
    vec2 uvs[9] = vec2[9](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, footV), vec2(0.0, 0.0), vec2(1.0, footV),
                          vec2(0.0, footV), vec2(0.0, footV), vec2(1.0, footV), vec2(0.5, 1.0));
    texCoord0 = uvs[k];
    normal = normalize(objectCameraPosition.xyz - position);
    colour = ClickablesKindColour(tip.w);
#endif
}
