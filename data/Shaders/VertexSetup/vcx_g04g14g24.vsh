// Vertex setup g04g14g24: the generic inputs of the vegetation formats.
// generic0 holds the position (w: a scale), generic1 the texture
// coordinates (xy) and generic2 the normal (xyz).

#define VCX_GENERIC 1

in vec4 generic0;
in vec4 generic1;
in vec4 generic2;
