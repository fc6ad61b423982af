// Bloom without blur passes: what lies above the threshold, times the
// intensity, added to the picture.

layout(std140) uniform BloomParams
{
    float bloomThreshold;
    float bloomIntensity;
};

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 source = texture(PreviousTarget, quadTexCoord);
    vec3 bright = max(source.rgb - vec3(bloomThreshold), vec3(0.0));
    fragColour = vec4(source.rgb + bright * bloomIntensity, source.a);
}
