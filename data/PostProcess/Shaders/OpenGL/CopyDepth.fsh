// The view's depth into a one-channel picture (1 at the near plane, 0 at
// the far one), the "DepthTex" the depth-reading effects take. A view of
// float depth stores it so already; one of fixed-point depth stores 0 at
// the near plane, and the view's parameters say which (the stored depth
// d is the usual one as depthToUsual.x + depthToUsual.y x d). Of a
// multisampled view (NUM_SAMPLES) each pixel takes its nearest sample: a
// mean at an edge would be a depth no surface has.

layout(std140) uniform ViewParameters
{
    vec4 mainCameraPosition;
    vec4 cameraPosition;
    vec4 cameraViewDirection;
    vec4 nearPlaneSize; // width, height, near, far
    vec4 depthProjection;
    vec4 depthToUsual;
};

#if defined(NUM_SAMPLES)
uniform sampler2DMS DepthTarget;
#else
uniform sampler2D DepthTarget;
#endif

in vec2 quadTexCoord;
out vec4 fragColour;

float NearIsOne(float stored)
{
    // Without the view's parameters the depth is taken as it is.
    if (depthToUsual.y == 0.0)
        return stored;
    return 1.0 - (depthToUsual.x + depthToUsual.y * stored);
}

void main()
{
#if defined(NUM_SAMPLES)
    ivec2 size = textureSize(DepthTarget);
    ivec2 at = clamp(ivec2(quadTexCoord * vec2(size)), ivec2(0), size - ivec2(1));
    float depth = 0.0;
    for (int i = 0; i < NUM_SAMPLES; ++i)
        depth = max(depth, NearIsOne(texelFetch(DepthTarget, at, i).r));
#else
    float depth = NearIsOne(texture(DepthTarget, quadTexCoord).r);
#endif
    fragColour = vec4(depth, 0.0, 0.0, 1.0);
}
