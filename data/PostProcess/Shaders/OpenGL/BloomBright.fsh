// Bloom's first pass: what lies above the threshold, times the intensity,
// for the blur passes to spread and "CombineAdd" to add to the picture.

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
    fragColour = vec4(max(source.rgb - vec3(bloomThreshold), vec3(0.0)) * bloomIntensity, 1.0);
}
