// A colour tone over the picture: TONE_GREYSCALE its Rec. 601 luma,
// TONE_SEPIA the sepia matrix.

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    vec4 source = texture(PreviousTarget, quadTexCoord);
#if defined(TONE_GREYSCALE)
    vec3 toned = vec3(dot(source.rgb, vec3(0.299, 0.587, 0.114)));
#else
    vec3 toned = vec3(dot(source.rgb, vec3(0.393, 0.769, 0.189)), dot(source.rgb, vec3(0.349, 0.686, 0.168)),
                      dot(source.rgb, vec3(0.272, 0.534, 0.131)));
#endif
    fragColour = vec4(clamp(toned, 0.0, 1.0), source.a);
}
