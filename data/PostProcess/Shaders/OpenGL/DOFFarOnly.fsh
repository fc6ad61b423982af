// Depth of field, far blur only: where the view's distance lies past the
// far start the picture is mixed toward a blurred copy, fully at the far
// end. Distances come from the depth buffer through the view's near and far
// planes. The sky (nothing drawn: depth at the far plane) keeps its own
// unless BLUR_SKY.

layout(std140) uniform DOFFarOnlyParams
{
    float inverseFarRange; // 1 / (far end - far start)
    float farStart;
};

layout(std140) uniform ViewParameters
{
    vec4 mainCameraPosition;
    vec4 cameraPosition;
    vec4 cameraViewDirection;
    vec4 nearPlaneSize; // width, height, near, far
};

uniform sampler2D PreviousTarget;
uniform sampler2D DepthTex;

in vec2 quadTexCoord;
out vec4 fragColour;

float Distance(float depth)
{
    float nearPlane = nearPlaneSize.z, farPlane = nearPlaneSize.w;
    if (!(farPlane > nearPlane) || !(nearPlane > 0.0))
        return depth;
    // The server's depth runs from 1 at the near plane to 0 at the far one.
    return nearPlane * farPlane / (nearPlane + depth * (farPlane - nearPlane));
}

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(PreviousTarget, 0));
    vec4 sharp = texture(PreviousTarget, quadTexCoord);
    vec4 blurred = vec4(0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            blurred += texture(PreviousTarget, quadTexCoord + vec2(x, y) * texel);
    blurred /= 25.0;
    float depth = texture(DepthTex, quadTexCoord).r;
    float amount = clamp((Distance(depth) - farStart) * inverseFarRange, 0.0, 1.0);
#if !defined(BLUR_SKY)
    if (depth <= 0.0)
        amount = 0.0;
#endif
    fragColour = vec4(mix(sharp.rgb, blurred.rgb, amount), sharp.a);
}
