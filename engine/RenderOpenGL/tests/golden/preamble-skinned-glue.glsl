#version 330
#define CFG_OGLES_COLOR_X2
#define CFG_OGLES_USE_DISCARD
#define CFG_API_OPENGL
#define lowp
#define mediump
#define highp
#define StdUniformBlock(name) layout(std140) uniform name
#define mul(mtx, vec) ((mtx) * (vec))
#define static






#define USE_FOG 1
#define MATERIAL_KIND 2
#define NUM_RENDER_TARGETS 2
#define MULTI_RENDER_TARGETS 1
#define INDIVIDUAL_BLEND 1
#define MAX_UNIFORM_BLOCK_SIZE 65536
#define UNIFORM_ARRAY_SIZE(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - nonArraySize) / arrayElementSize)
#define UNIFORM_ARRAY_SIZE_DECL(nonArraySize, arrayElementSize) ((MAX_UNIFORM_BLOCK_SIZE - nonArraySize) / arrayElementSize)
#define MAX_ANIM_INF_MATRIX 1024
#define ANIMATION_DECL   in  uvec4 weightIndex;  in  vec4 weights;
#define NUM_ANIM_WEIGHT 4
#define VERTEX_OUTPUT_GLUE_DECL  vec2  texCoord; vec3  normal;
#define VERTEX_GLUE_DECL_GEOM  highp vec2  fp_texCoord; out highp vec2  gp_texCoord; highp vec3  fp_normal; out highp vec3  gp_normal;
#define VERTEX_GLUE_DECL_STD  out highp vec2  fp_texCoord; out highp vec3  fp_normal;
#define VERTEX_GLUE_STD_ASSIGNMENT  fp_texCoord = vertex.texCoord; fp_normal = vertex.normal;
#define VERTEX_GLUE_GEOM_ASSIGNMENT  gp_texCoord = fp_texCoord; gp_normal = fp_normal;
#define GEOM_GLUE_DECL  in vec2 gp_texCoord[]; out vec2 fp_texCoord; in vec3 gp_normal[]; out vec3 fp_normal;
#define GEOM_GLUE_ASSIGNMENT  fp_texCoord = gp_texCoord[i]; fp_normal = gp_normal[i];
#define FRAGMENT_GLUE_DECL  in highp vec2 fp_texCoord; in highp vec3 fp_normal;
#define FRAGMENT_GLUE_ACCESS  highp vec2 GetTexCoord(in VertexToFragment fin) { return fp_texCoord; } highp vec3 GetNormal(in VertexToFragment fin) { return fp_normal; }



#if defined(USE_SAMPLE_INTERP) && defined(SUPPORTS_SAMPLE_INTERP)
#extension GL_ARB_gpu_shader5 : require
#define INTERP sample
#else // !USE_SAMPLE_INTERP || !SUPPORTS_SAMPLE_INTERP
#define INTERP
#endif // !USE_SAMPLE_INTERP || !SUPPORTS_SAMPLE_INTERP


