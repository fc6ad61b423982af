// The view's colour as it is (ALPHA_ONE: opaque), the picture the effects
// after it read.

uniform sampler2D ColorTarget0;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 source = texture(ColorTarget0, quadTexCoord);
#if defined(ALPHA_ONE)
    source.a = 1.0;
#endif
    fragColour = source;
}
