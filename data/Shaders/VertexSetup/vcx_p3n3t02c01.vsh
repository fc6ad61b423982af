// Vertex setup p3n3t02c01: the inputs of its vertex formats, bound by name
// at their fixed locations; the skinned formats add their weights.

#define VCX_POSITION 1
#define VCX_NORMAL 1
#define VCX_TEXTURE0 1
#define VCX_COLOR0 1

in vec3 position;
in vec3 normal;
in vec2 texture0uv;
in vec4 color0;
ANIMATION_DECL
