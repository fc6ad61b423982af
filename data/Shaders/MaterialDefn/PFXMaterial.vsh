// PFXMaterial: particle quads built from the records of PFXParticleData,
// six vertices a particle (two triangles), nothing read from a vertex
// buffer: vertex 6 p + k is corner k of particle p.
// PFX_STREAKS: 64-byte records (position, streak vector, side vector,
// colour): a quad from the particle back along its streak, its side vector
// either way wide. Otherwise 48-byte records (position, size, radius, sine
// and cosine of the turn, colour): a square of half side `size` round the
// particle, facing the camera (PFX_ROTATE: turned), or with PFX_AUTO_FACING
// lying in the plane userRotation turns the xy plane into. A quad seen from
// behind is mirrored, so culling never drops it.

// The glue projects the corner this segment places.
#undef VCX_NO_VERTEX

#define PFX_RECORD_VECTORS 1024

StdUniformBlock(PFXParticleData)
{
    vec4 pfxRecords[PFX_RECORD_VECTORS];
};

#if defined(PFX_AUTO_FACING)
StdUniformBlock(MaterialData)
{
    mat4 userRotation;
};
#endif

// The quad's corner at (corner.x * axisX + corner.y * axisY) from its centre,
// mirrored when its front faces away from the camera.
vec3 PFXCorner(vec3 centre, vec3 axisX, vec3 axisY, vec2 corner)
{
    if (dot(cross(axisX, axisY), objectCameraPosition.xyz - centre) < 0.0)
        axisX = -axisX;
    return centre + corner.x * axisX + corner.y * axisY;
}

void EditVertex(inout vec3 position, inout vec3 normal, inout vec4 colour, inout vec2 texCoord0)
{
    int particle = gl_VertexID / 6;
    int k = gl_VertexID - 6 * particle;
    // Triangles (0, 1, 2) and (0, 2, 3) of the corners counter-clockwise
    // from the lower left.
    int c = k < 3 ? k : (k == 3 ? 0 : k - 2);
    vec2 corner = vec2((c == 1 || c == 2) ? 1.0 : -1.0, c >= 2 ? 1.0 : -1.0);
    texCoord0 = vec2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
    // The view's axes in the node's space.
    vec3 right = normalize(vec3(modelView[0][0], modelView[1][0], modelView[2][0]));
    vec3 up = normalize(vec3(modelView[0][1], modelView[1][1], modelView[2][1]));
#if defined(PFX_STREAKS)
    int r = 4 * particle;
    vec3 head = pfxRecords[r].xyz;
    vec3 streak = pfxRecords[r + 1].xyz;
    vec3 side = pfxRecords[r + 2].xyz;
    colour = pfxRecords[r + 3];
    position = PFXCorner(head + 0.5 * streak, side, -0.5 * streak, corner);
    normal = normalize(objectCameraPosition.xyz - head);
#else
    int r = 3 * particle;
    vec3 centre = pfxRecords[r].xyz;
    float size = pfxRecords[r + 1].x;
    float s = pfxRecords[r + 1].z;
    float co = pfxRecords[r + 1].w;
    colour = pfxRecords[r + 2];
#if defined(PFX_ROTATE) || defined(PFX_AUTO_FACING)
    vec2 axisX = vec2(co, s) * size;
    vec2 axisY = vec2(-s, co) * size;
#else
    vec2 axisX = vec2(size, 0.0);
    vec2 axisY = vec2(0.0, size);
#endif
#if defined(PFX_AUTO_FACING)
    vec3 planeX = mul(userRotation, vec4(axisX, 0.0, 0.0)).xyz;
    vec3 planeY = mul(userRotation, vec4(axisY, 0.0, 0.0)).xyz;
#else
    vec3 planeX = axisX.x * right + axisX.y * up;
    vec3 planeY = axisY.x * right + axisY.y * up;
#endif
    position = PFXCorner(centre, planeX, planeY, corner);
    normal = normalize(objectCameraPosition.xyz - centre);
#endif
}
