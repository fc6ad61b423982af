// TestInvert: the view's picture with its colours inverted (alpha kept).

layout(std140) uniform BlitData
{
    vec4 blitColour;
    float blitValue;
};

uniform sampler2D ColorTarget0;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 source = texture(ColorTarget0, quadTexCoord);
    fragColour = vec4(vec3(1.0) - source.rgb, source.a);
}
