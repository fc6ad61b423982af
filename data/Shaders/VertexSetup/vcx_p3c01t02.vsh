// Vertex setup p3c01t02: the inputs of its vertex formats, bound by name
// at their fixed locations; the skinned formats add their weights.

#define VCX_POSITION 1
#define VCX_COLOR0 1
#define VCX_TEXTURE0 1

in vec3 position;
in vec4 color0;
in vec2 texture0uv;
ANIMATION_DECL
