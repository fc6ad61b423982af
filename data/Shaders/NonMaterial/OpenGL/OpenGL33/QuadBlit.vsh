// QuadBlit: a screen-space quad without vertex data. The four corners of the
// strip come from the vertex index; "SizeData" holds the quad's rectangle in
// clip space (left, bottom, right, top).

layout(std140) uniform SizeData
{
    vec4 quadRect;
};

out vec2 quadTexCoord;

void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    quadTexCoord = corner;
    gl_Position = vec4(mix(quadRect.xy, quadRect.zw, corner), 0.0, 1.0);
}
