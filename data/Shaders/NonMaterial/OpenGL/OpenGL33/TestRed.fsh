// TestRed: the previous pass's picture with green and blue taken out.

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 source = texture(PreviousTarget, quadTexCoord);
    fragColour = vec4(source.r, 0.0, 0.0, source.a);
}
