// Compass: the route editor's compass, a four-pointed star lying on the
// ground round its node, 12 vertices and nothing read from a vertex buffer:
// triangle k (vertices 3 k to 3 k + 2) is the point towards north (+y), east,
// south and west in turn, compassSize metres from the centre to its tip. The
// north point is red, the others white, all times compassColor.

// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX

StdUniformBlock(MaterialData)
{
    vec4 compassColor;
    float compassSize;
};

void EditVertex(inout vec3 position, inout vec3 normal, inout vec4 colour, inout vec2 texCoord0)
{
    int arm = gl_VertexID / 3;
    int k = gl_VertexID - 3 * arm;
    float a = 1.5707964 * float(arm);
    vec2 along = vec2(sin(a), cos(a));
    vec2 side = vec2(cos(a), -sin(a)) * (0.3 * compassSize);
    // Counter-clockwise seen from above: the tip, then the base's two ends.
    vec2 at = k == 0 ? along * compassSize : (k == 1 ? -side : side);
    position = vec3(at, 0.05);
    normal = vec3(0.0, 0.0, 1.0);
    texCoord0 = at / (2.0 * max(compassSize, 1e-6)) + 0.5;
    colour = (arm == 0 ? vec4(1.0, 0.15, 0.1, 1.0) : vec4(1.0)) * compassColor;
}
