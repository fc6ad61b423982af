// The passes of the depth of field that also blurs the foreground, by
// DOF_STAGE: 1 the picture with its near blur amount in alpha (1 at the eye,
// 0 from the near focus on: DOFNearParams' scale and bias over the view's
// distance); 2 the near amount spread over the blurred copy (twice the
// larger of blurred and sharp less the sharp, so a near edge blurs outward);
// 3 a small blur of that; 4 the picture mixed from the original, a small
// blur of it, the medium and the large blur by the larger of the near and
// far amounts, through DOFFarParams' three bands (weights d0, d1, d2). The
// sky (depth at the far plane) takes no far amount unless BLUR_SKY.

#if DOF_STAGE == 1
layout(std140) uniform DOFNearParams
{
    float nearScale; // -1 / near focus
    float nearBias;
};
#endif
#if DOF_STAGE == 4
layout(std140) uniform DOFFarParams
{
    vec4 dofLerpScale;
    vec4 dofLerpBias;
    vec4 dofFar; // 1 / (far end - far start), 0, far start, far blur amount
};
#endif
#if DOF_STAGE == 1 || DOF_STAGE == 4
layout(std140) uniform ViewParameters
{
    vec4 mainCameraPosition;
    vec4 cameraPosition;
    vec4 cameraViewDirection;
    vec4 nearPlaneSize; // width, height, near, far
};
uniform sampler2D DepthTex;

float Distance(float depth)
{
    float nearPlane = nearPlaneSize.z, farPlane = nearPlaneSize.w;
    if (!(farPlane > nearPlane) || !(nearPlane > 0.0))
        return depth;
    // The server's depth runs from 1 at the near plane to 0 at the far one.
    return nearPlane * farPlane / (nearPlane + depth * (farPlane - nearPlane));
}
#endif

uniform sampler2D PreviousTarget;
#if DOF_STAGE == 2
uniform sampler2D downSampledCoC;
#endif
#if DOF_STAGE == 4
uniform sampler2D originalInput;
uniform sampler2D blurredInput;
#endif

in vec2 quadTexCoord;
out vec4 fragColour;

void main()
{
#if DOF_STAGE == 1
    vec4 source = texture(PreviousTarget, quadTexCoord);
    float viewDistance = Distance(texture(DepthTex, quadTexCoord).r);
    fragColour = vec4(source.rgb, clamp(viewDistance * nearScale + nearBias, 0.0, 1.0));
#elif DOF_STAGE == 2
    vec4 blurred = texture(PreviousTarget, quadTexCoord);
    float sharp = texture(downSampledCoC, quadTexCoord).a;
    fragColour = vec4(blurred.rgb, clamp(2.0 * max(blurred.a, sharp) - sharp, 0.0, 1.0));
#elif DOF_STAGE == 3
    vec2 texel = 1.0 / vec2(textureSize(PreviousTarget, 0));
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(PreviousTarget, quadTexCoord + vec2(x, y) * texel);
    fragColour = sum / 9.0;
#else
    vec2 texel = 1.0 / vec2(textureSize(originalInput, 0));
    vec4 original = texture(originalInput, quadTexCoord);
    vec3 small = vec3(0.0);
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2)
            small += texture(originalInput, quadTexCoord + 0.5 * vec2(x, y) * texel).rgb;
    small *= 0.25;
    vec4 medium = texture(PreviousTarget, quadTexCoord);
    vec3 large = texture(blurredInput, quadTexCoord).rgb;
    float depth = texture(DepthTex, quadTexCoord).r;
    float far = clamp((Distance(depth) - dofFar.z) * dofFar.x, 0.0, 1.0) * dofFar.w;
#if !defined(BLUR_SKY)
    if (depth <= 0.0)
        far = 0.0;
#endif
    float amount = max(medium.a, far);
    vec4 weights = clamp(amount * dofLerpScale + dofLerpBias, 0.0, 1.0);
    weights.yz = min(weights.yz, vec2(1.0) - weights.xy);
    vec3 mixed = weights.x * original.rgb + weights.y * small + weights.z * medium.rgb + weights.w * large;
    fragColour = vec4(mixed, original.a);
#endif
}
