// UIShader: interface geometry in pixels of the view. "ScaleOffset" holds
// (offset x, offset y, scale x, scale y) from pixels to clip space. USE_TEX0
// and USE_TEX1 pass one or two texture coordinates through.

layout(std140) uniform ScaleOffset
{
    vec4 scaleOffset;
};

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
#if defined(USE_TEX0)
layout(location = 6) in vec2 texCoord0;
out vec2 uiTexCoord0;
#endif
#if defined(USE_TEX1)
layout(location = 7) in vec2 texCoord1;
out vec2 uiTexCoord1;
#endif
out vec4 uiColour;

void main()
{
    uiColour = colour;
#if defined(USE_TEX0)
    uiTexCoord0 = texCoord0;
#endif
#if defined(USE_TEX1)
    uiTexCoord1 = texCoord1;
#endif
    gl_Position = vec4(position.xy * scaleOffset.zw + scaleOffset.xy, 0.0, 1.0);
}
