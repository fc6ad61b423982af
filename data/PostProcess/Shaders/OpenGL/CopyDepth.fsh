// The view's depth into a one-channel picture (1 at the near plane, 0 at
// the far one), the "DepthTex" the depth-reading effects take.

uniform sampler2D DepthTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
    fragColour = vec4(texture(DepthTarget, quadTexCoord).r, 0.0, 0.0, 1.0);
}
