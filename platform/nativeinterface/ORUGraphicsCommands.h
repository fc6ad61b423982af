#pragma once

// The commands a render plug-in writes into its graphics object's streams:
// an i32 command id, then its payload (see the program's stream executor for
// the payloads). A 0 id, or the end of the stream, ends a stream. The ids
// come in four ranges: resource loads, geometry, textures, materials.
enum ORUGraphicsCommand
{
    ORUG_BeginResourceLoad = 1,
    ORUG_EndResourceLoad = 2,
    ORUG_DiscardResourceLoad = 3,
    ORUG_CreateVertexBuffer = 257,
    ORUG_ReplaceVertices = 258,
    ORUG_DeleteVertexBuffer = 259,
    ORUG_CreateIndexBuffer = 260,
    ORUG_ReplaceIndices = 261,
    ORUG_DeleteIndexBuffer = 262,
    ORUG_CreateMesh = 266,
    ORUG_DeleteMesh = 267,
    ORUG_CreateMeshNode = 268,
    ORUG_DeleteMeshNode = 269,
    ORUG_SetMeshNodeTransform = 270,
    ORUG_LoadTexture = 513,
    ORUG_ReleaseTexture = 514,
    ORUG_MaterialCreate = 769,
    ORUG_MaterialDelete = 770,
    ORUG_MaterialSetInt = 773,
    ORUG_MaterialSetFloat = 778,
    ORUG_MaterialSetFloat2 = 779,
    ORUG_MaterialSetFloat3 = 780,
    ORUG_MaterialSetFloat4 = 781,
    ORUG_MaterialSetMatrix3 = 788,
    ORUG_MaterialSetMatrix4 = 789,
    ORUG_MaterialSetMatrix4Transposed = 790,
    ORUG_MaterialSetNone = 791,
    ORUG_MaterialSetTexture = 798,
};
