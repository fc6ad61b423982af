// UIShader: the vertex colour times the component's textures. With
// VERTEX_ONLY_ALPHA the first texture gives colour only and the vertex the
// alpha.

#if defined(USE_TEX0)
uniform sampler2D texture0;
in vec2 uiTexCoord0;
#endif
#if defined(USE_TEX1)
uniform sampler2D texture1;
in vec2 uiTexCoord1;
#endif
in vec4 uiColour;
out vec4 fragColour;

void main()
{
    vec4 result = uiColour;
#if defined(USE_TEX0)
    vec4 first = texture(texture0, uiTexCoord0);
#if defined(VERTEX_ONLY_ALPHA)
    result.rgb *= first.rgb;
#else
    result *= first;
#endif
#endif
#if defined(USE_TEX1)
    result *= texture(texture1, uiTexCoord1);
#endif
    fragColour = result;
}
