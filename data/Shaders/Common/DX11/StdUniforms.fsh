// StdUniforms (Direct3D 11): the engine's shared uniform blocks. A stage
// declares only the blocks its binding rows give a register (the include
// header's <block>_rx), so the shadow splits' geometry stage has only its
// split data and a pixel stage no split data.
// Matrices are stored in rows for row vectors; read as column-major matrices
// they are transposed, so mul(matrix, vector) applies them. Included in every
// stage of every program; a program that is not a material's declares
// nothing here.

#if defined(BUILD_MATERIAL_SHADERS)

#if defined(ViewParameters_rx)
StdUniformBlock(ViewParameters)
{
    vec4 mainCameraPosition;
    vec4 cameraPosition;
    vec4 cameraViewDirection;
    vec4 nearPlaneSize; // width, height, near, far
    vec4 depthConstants0;
    vec4 depthConstants1;
    mat4 mainCameraRotation;
    mat4 cameraRotation;
    mat4 projectionMatrix;
    mat4 inverseProjectionMatrix;
    mat4 viewMatrix;
    mat4 inverseViewMatrix;
    mat4 sharedParameters;
    ivec2 viewSize;
    float mainCameraFieldOfView;
    float cameraFieldOfView;
    vec4 viewValues0; // x: fog density
    vec2 viewValues1;
    float sceneTime;
    int drawMilliseconds;
};
#endif

struct ShadowSplit
{
    vec4 scale;
    vec4 inverseScaleAndDepth; // w: the split's far depth
};

#if defined(GlobalLightData_rx)
StdUniformBlock(GlobalLightData)
{
    vec4 lightPosition;  // w: view-light factor
    vec4 lightDirection; // towards the light; w: intensity
    vec4 lightColour;
    vec4 lightSpecular;
    vec4 ambientColour;
    vec4 lightCone; // cosine, value
    ShadowSplit shadowSplits[MAX_PSSM_SPLITS];
    mat4 shadowMatrices[MAX_PSSM_SPLITS];
    mat4 shadowSplitMatrices[MAX_PSSM_SPLITS];
};
#endif

#if defined(TransformBuffer_rx)
StdUniformBlock(TransformBuffer)
{
    mat4 modelViewProjection;
    mat4 modelView;
    mat4 worldMatrix;
    vec4 worldPosition;
    vec4 objectMainCameraPosition; // w: distance to the main camera
    vec4 objectCameraPosition;     // w: distance to the camera
};
#endif

#if (defined(LIGHT_TYPE_POINT) || defined(LIGHT_TYPE_SPOT)) && defined(ObjectLightData_rx)
StdUniformBlock(ObjectLightData)
{
    vec4 objectLightPosition;
    vec4 objectLightDirection;
};
#endif

#if defined(BUILD_PSSM_SHADOWS) && defined(PSSMGenPerObjectData_rx)
StdUniformBlock(PSSMGenPerObjectData)
{
    ivec4 pssmSplitRange; // first, last
    mat4 pssmSplitMatrices[NUM_PSSM_SPLITS];
};
#endif

#if (defined(DEBUG_FLAT_COLOR) || defined(DEBUG_UNLIT)) && defined(ObjectDebugOutputData_rx)
StdUniformBlock(ObjectDebugOutputData)
{
    vec4 debugColour;
};
#endif

#endif // BUILD_MATERIAL_SHADERS
