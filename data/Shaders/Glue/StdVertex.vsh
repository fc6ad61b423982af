// StdVertex: the vertex stage of every material program. It reads what the
// vertex setup declares (VCX_*), lets the material edit the vertex
// (CALL_EDIT_VERTEX), projects it (StdProject) and hands the fragment stage
// the same varyings whatever the format, so every stage pairs with every
// fragment stage. With a geometry stage the varyings go to it first.

#if defined(DO_GEOMSHADER)
#define vTexCoord0 gsTexCoord0
#define vTexCoord1 gsTexCoord1
#define vColour gsColour
#define vViewNormal gsViewNormal
#define vViewPosition gsViewPosition
#define vObjectNormal gsObjectNormal
#define vObjectPosition gsObjectPosition
#endif

out vec2 vTexCoord0;
out vec2 vTexCoord1;
out vec4 vColour;
out vec3 vViewNormal;
out vec3 vViewPosition;
out vec3 vObjectNormal;
out vec3 vObjectPosition;

struct StdVertexData
{
    vec3 position;
    vec3 normal;
    vec4 colour;
    vec2 texCoord0;
    vec2 texCoord1;
};

void main()
{
    StdVertexData v;
    v.position = vec3(0.0);
    v.normal = vec3(0.0, 0.0, 1.0);
    v.colour = vec4(1.0);
    v.texCoord0 = vec2(0.0);
    v.texCoord1 = vec2(0.0);
#if defined(VCX_NO_VERTEX)
    // A strip of four corners in clip space.
    v.texCoord0 = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    v.position = vec3(v.texCoord0 * 2.0 - 1.0, 0.0);
#endif
#if defined(VCX_GENERIC)
    v.position = generic0.xyz;
    v.texCoord0 = generic1.xy;
    v.normal = generic2.xyz;
#endif
#if defined(VCX_POSITION)
    v.position = position;
#endif
#if defined(VCX_NORMAL)
    v.normal = normal;
#endif
#if defined(VCX_COLOR0)
    v.colour = color0;
#endif
#if defined(VCX_TEXTURE0)
    v.texCoord0 = texture0uv;
#endif
#if defined(VCX_TEXTURE1)
    v.texCoord1 = texture1uv;
#endif
#if defined(CALL_EDIT_VERTEX)
    EditVertex(v.position, v.normal, v.colour, v.texCoord0);
#endif

    vTexCoord0 = v.texCoord0;
    vTexCoord1 = v.texCoord1;
    vColour = v.colour;
    vObjectNormal = v.normal;
    vObjectPosition = v.position;
    vViewNormal = mul(modelView, vec4(v.normal, 0.0)).xyz;
    vViewPosition = mul(modelView, vec4(v.position, 1.0)).xyz;
#if defined(VCX_NO_VERTEX)
    gl_Position = vec4(v.position, 1.0);
#else
    gl_Position = StdProjectPosition(v.position);
#endif
}
