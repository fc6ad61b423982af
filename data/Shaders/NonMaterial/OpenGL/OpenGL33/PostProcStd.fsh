// PostProcStd: the view's picture as it is, scaled by the pass's colour.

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
    fragColour = texture(ColorTarget0, quadTexCoord) * blitColour;
}
