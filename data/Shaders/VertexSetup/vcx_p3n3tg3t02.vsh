// Vertex setup p3n3tg3t02: the inputs of its vertex formats, bound by name
// at their fixed locations; the skinned formats add their weights.

#define VCX_POSITION 1
#define VCX_NORMAL 1
#define VCX_TANGENT 1
#define VCX_TEXTURE0 1

in vec3 position;
in vec3 normal;
in vec3 tangent;
in vec2 texture0uv;
ANIMATION_DECL
