// EffectError: what a chain shows when one of its effects has no program:
// the error texture laid over the view's picture, so the fault is seen.

layout(std140) uniform BlitData
{
    vec4 blitColour;
    float blitValue;
};

uniform sampler2D ColorTarget0;
uniform sampler2D errorTexture;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 picture = texture(ColorTarget0, quadTexCoord);
    vec4 error = texture(errorTexture, quadTexCoord * 8.0);
    fragColour = vec4(mix(picture.rgb, error.rgb, 0.5 * error.a), 1.0);
}
