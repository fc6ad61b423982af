// StdLighting: the lighting of lit, terrain and vegetation surfaces.
// StdLightMain lights a surface with the main light (the sun) and the
// ambient colour; StdLightSecondPass adds one point or spot light in the
// node's object space.

vec3 StdLightMain(StdSurface surface, vec3 viewPosition)
{
    vec3 normal = StdSafeNormalize(surface.normal);
    vec3 toLight = StdSafeNormalize(mul(viewMatrix, vec4(lightDirection.xyz, 0.0)).xyz);
    float diffuse = max(dot(normal, toLight), 0.0);
    vec3 toEye = StdSafeNormalize(-viewPosition);
    float specular = pow(max(dot(normal, StdSafeNormalize(toLight + toEye)), 0.0), max(surface.specularPower, 1.0));
    float shadow = 1.0;
#if defined(USE_SHADOW_MAP)
    shadow = StdShadowFactor(viewPosition);
#endif
    vec3 lit = surface.albedo.rgb * (ambientColour.rgb + lightColour.rgb * diffuse * shadow);
    return lit + surface.specular * lightSpecular.rgb * specular * shadow + surface.emissive;
}

#if defined(LIGHT_TYPE_POINT) || defined(LIGHT_TYPE_SPOT)
vec3 StdLightSecondPass(StdSurface surface, vec3 objectNormal, vec3 objectPosition)
{
    vec3 toLight = objectLightPosition.xyz - objectPosition;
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
