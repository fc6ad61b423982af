// StdFrag: the head of every material program's fragment stage: the
// varyings StdVertex (or the geometry stage) hands on, the colour output and
// the surface a material's fragment segment fills in.

in vec2 vTexCoord0;
in vec2 vTexCoord1;
in vec4 vColour;
in vec3 vViewNormal;
in vec3 vViewPosition;
in vec3 vObjectNormal;
in vec3 vObjectPosition;

layout(location = 0) out vec4 fragColour;

struct StdSurface
{
    vec4 albedo; // a: coverage
    vec3 normal; // view space
    vec3 specular;
    float specularPower;
    vec3 emissive;
};

StdSurface StdDefaultSurface()
{
    StdSurface surface;
    surface.albedo = vColour;
    surface.normal = vViewNormal;
    surface.specular = vec3(0.0);
    surface.specularPower = 1.0;
    surface.emissive = vec3(0.0);
    return surface;
}
