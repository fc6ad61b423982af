// StdFrag (Direct3D 11): the head of every material program's pixel stage:
// the interpolants StdVertex hands on (the same structure) and the surface
// a material's segment fills in from them.

struct VertexToFragment
{
    float4 position : SV_POSITION;
    float2 vTexCoord0 : TEXCOORD0;
    float2 vTexCoord1 : TEXCOORD1;
    float4 vColour : COLOR0;
    float3 vViewNormal : TEXCOORD2;
    float3 vViewPosition : TEXCOORD3;
    float3 vObjectNormal : TEXCOORD4;
    float3 vObjectPosition : TEXCOORD5;
    FRAGMENT_GLUE_DECL
};

struct StdSurface
{
    float4 albedo; // a: coverage
    float3 normal; // view space
    float3 specular;
    float specularPower;
    float3 emissive;
};

StdSurface StdDefaultSurface(VertexToFragment fin)
{
    StdSurface surface;
    surface.albedo = fin.vColour;
    surface.normal = fin.vViewNormal;
    surface.specular = float3(0.0, 0.0, 0.0);
    surface.specularPower = 1.0;
    surface.emissive = float3(0.0, 0.0, 0.0);
    return surface;
}
