// Two pictures combined: the previous pass's times (COMBINE_MULTIPLY) or
// added to (COMBINE_ADD) the picture bound as combineWithTex.

uniform sampler2D PreviousTarget;
uniform sampler2D combineWithTex;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 pass = texture(PreviousTarget, quadTexCoord);
    vec4 picture = texture(combineWithTex, quadTexCoord);
#if defined(COMBINE_MULTIPLY)
    fragColour = vec4(picture.rgb * pass.rgb, picture.a);
#else
    fragColour = vec4(picture.rgb + pass.rgb, picture.a);
#endif
}
