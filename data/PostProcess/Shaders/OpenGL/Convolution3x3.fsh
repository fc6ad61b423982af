// A 3 x 3 filter over the picture (KERNEL_SHARPEN: the centre five times,
// less its four neighbours).

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(PreviousTarget, 0));
    vec4 centre = texture(PreviousTarget, quadTexCoord);
    vec3 sum = 5.0 * centre.rgb;
    sum -= texture(PreviousTarget, quadTexCoord + vec2(texel.x, 0.0)).rgb;
    sum -= texture(PreviousTarget, quadTexCoord - vec2(texel.x, 0.0)).rgb;
    sum -= texture(PreviousTarget, quadTexCoord + vec2(0.0, texel.y)).rgb;
    sum -= texture(PreviousTarget, quadTexCoord - vec2(0.0, texel.y)).rgb;
    fragColour = vec4(sum, centre.a);
}
