// Light shafts from the sun and the sun's glow. The sun comes as its point
// on the picture: x and y across and up it (0 to 1, as texture
// coordinates) and z above 0 while the sun lies before the eye; behind the
// eye the passes add nothing. Distances from the sun are in picture heights
// (the aspect word stretches x), and a point's share of the sun falls as
// 1 / (1 + (distance / falloff)^2).
// SUN_STAGE 1 ("SunShafts"): the sky's brightness above 1 - alpha mask, by
//   its share of the sun, grey; only the sky (nothing drawn: depth at the
//   far plane) shines, so what stands before the sun hides it;
// 2 ("RadialBlur"): each point the mean of its samples on the way to the
//   sun, the k-th at k x step of the way;
// 3 ("SunShaftsCombine"): the shafts, coloured and by the intensity, added
//   to the original image;
// 4 ("SunSinglePass"): the sun's glow added to the picture in one pass.

#if SUN_STAGE == 1
layout(std140) uniform SunShaftsParams
{
    vec3 sunPosition; // std140: the next word (1.0) fills the vec3's slot
    float sunW;
    float alphaMask;
    float distanceFalloff;
    float aspect; // width / height
};
uniform sampler2D DepthTex;
#elif SUN_STAGE == 2
layout(std140) uniform RadialBlurParams
{
    vec3 sunPosition;
    float sunW;
    vec2 blurStep;
    int sampleCount;
};
#elif SUN_STAGE == 3
layout(std140) uniform SunShaftsCombineParams
{
    vec4 sunColour; // red, green, blue, intensity
};
uniform sampler2D originalImage;
#else
layout(std140) uniform SunSinglePassParams
{
    vec3 sunPosition;
    float distanceFalloff;
    vec3 sunColour;
    float alphaMask;
    float aspect;
    float intensity;
};
#endif

uniform sampler2D PreviousTarget;

in vec2 quadTexCoord;
out vec4 fragColour;

#if SUN_STAGE == 1 || SUN_STAGE == 4
float SunShare(vec2 at)
{
    if (!(sunPosition.z > 0.0))
        return 0.0;
    float distance = length((at - sunPosition.xy) * vec2(aspect, 1.0));
    if (!(distanceFalloff > 0.0))
        return distance <= 0.0 ? 1.0 : 0.0;
    float r = distance / distanceFalloff;
    return 1.0 / (1.0 + r * r);
}
#endif

void main()
{
    vec4 source = texture(PreviousTarget, quadTexCoord);
#if SUN_STAGE == 1
    float bright = max(dot(source.rgb, vec3(0.299, 0.587, 0.114)) - (1.0 - alphaMask), 0.0);
    if (texture(DepthTex, quadTexCoord).r > 0.0)
        bright = 0.0;
    fragColour = vec4(vec3(bright * SunShare(quadTexCoord)), 1.0);
#elif SUN_STAGE == 2
    int count = max(sampleCount, 1);
    vec2 toSun = sunPosition.xy - quadTexCoord;
    float sum = 0.0;
    for (int k = 0; k < count; ++k)
        sum += texture(PreviousTarget, quadTexCoord + toSun * min(float(k) * blurStep, vec2(1.0))).r;
    fragColour = vec4(vec3(sum / float(count)), 1.0);
#elif SUN_STAGE == 3
    vec4 picture = texture(originalImage, quadTexCoord);
    fragColour = vec4(picture.rgb + sunColour.rgb * source.r * sunColour.a, picture.a);
#else
    float glow = alphaMask * intensity * SunShare(quadTexCoord);
    fragColour = vec4(source.rgb + sunColour * glow, source.a);
#endif
}
