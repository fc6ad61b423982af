// StdLighting (Direct3D 11): the lighting of lit surfaces. StdLightMain
// lights a surface with the main light (the sun), shadowed by the shadow
// map when there is one, and the ambient colour; StdLightSecondPass adds one
// point or spot light in the node's object space.

float3 StdLightMain(StdSurface surface, float3 viewPosition)
{
    float3 normal = StdSafeNormalize(surface.normal);
    float3 toLight = StdSafeNormalize(mul(viewMatrix, float4(lightDirection.xyz, 0.0)).xyz);
    float diffuse = max(dot(normal, toLight), 0.0);
    float3 toEye = StdSafeNormalize(-viewPosition);
    float specular =
        pow(max(dot(normal, StdSafeNormalize(toLight + toEye)), 0.0), max(surface.specularPower, 1.0));
    float shadow = 1.0;
#if defined(USE_SHADOW_MAP)
    shadow = StdShadowFactor(viewPosition);
#endif
    float3 lit = surface.albedo.rgb * (ambientColour.rgb + lightColour.rgb * diffuse * shadow);
    return lit + surface.specular * lightSpecular.rgb * specular * shadow + surface.emissive;
}

#if defined(LIGHT_TYPE_POINT) || defined(LIGHT_TYPE_SPOT)
float3 StdLightSecondPass(StdSurface surface, float3 objectNormal, float3 objectPosition)
{
    float3 toLight = objectLightPosition.xyz - objectPosition;
    float distance = length(toLight);
    toLight /= max(distance, 1.0e-6);
    float attenuation = lightDirection.w / (1.0 + distance * distance);
#if defined(LIGHT_TYPE_SPOT)
    float cone = dot(-toLight, StdSafeNormalize(objectLightDirection.xyz));
    attenuation *= StdSaturate((cone - lightCone.x) * max(lightCone.y, 1.0));
#endif
    float diffuse = max(dot(StdSafeNormalize(objectNormal), toLight), 0.0);
    return surface.albedo.rgb * lightColour.rgb * diffuse * attenuation;
}
#endif
