/*
 * Holds the table of server operations and answers three questions about it: which entry has a
 * number, which has an exact name, and how many are of one kind. The table is a constant array, so
 * the functions share no changing state, need no set-up call and may run in any order. Lookup by
 * number indexes the array directly, while the other two walk it from slot 0. The position of an
 * entry is therefore part of its meaning and must equal the number written in it.
 */
#include "server/ServerSlots.h"

namespace E2 {

namespace {

// One declaration order for the whole interface. Slots 0 to 13 and 138 to
// 144 carry the names of the ring's own protocol; the operations in between
// are named by the families that build them.
constexpr ServerSlot kSlots[kServerSlotCount] = {
    {0, "~ServerInterfaceMain", kDirect},
    {1, "GetServerSettings", kDirect},
    {2, "SetServerSettings", kDirect},
    {3, "GetServerInfo", kDirect},
    {4, "SetServerSwitch", kQueued},
    {5, "RequestQueueBlock", kQueued},
    {6, "SetQueueFrameCallback", kQueued},
    {7, "SetDrawFrameCallback", kQueued},
    {8, "GetNextTextureStreamItem", kDirect},
    {9, "PostManagerFunction", kDirect},
    {10, "RegisterClientObject", kDirect},
    {11, "CreateRenderWindow", kDirect},
    {12, "ReleaseServerObject", kQueued},
    {13, "CreateTextureExtractor", kDirect},
    {14, "InitRenderWindow", kDirect},
    {15, "SetWindowView", kQueued},
    {16, "GetSystemObject", kDirect},
    {17, "SetObjectDebugName", kNone},
    {18, "SetServerObjectName", kDirect},
    {19, "SetServerObjectNameIfUnnamed", kDirect},
    {20, "SetNodeEnabled", kQueued},
    {21, "SetSceneNodeFlags", kQueued},
    {22, "AddSceneNodeFlags", kQueued},
    {23, "ClearSceneNodeFlags", kQueued},
    {24, "SetMaskA", kQueued},
    {25, "AddMaskA", kQueued},
    {26, "ClearMaskA", kQueued},
    {27, "SetObjectFlags", kQueued},
    {28, "AddObjectFlags", kQueued},
    {29, "ClearObjectFlags", kQueued},
    {30, "SetMaskB", kQueued},
    {31, "AddMaskB", kQueued},
    {32, "ClearMaskB", kQueued},
    {33, "SetNodePosition", kQueued},
    {34, "SetNodeOrientation", kQueued},
    {35, "SetNodeTransform", kQueued},
    {36, "SetGeometryNodeData", kQueued},
    {37, "GetUniformBlockCapacity", kDirect},
    {38, "SetRenderOptions", kDirect},
    {39, "GetRenderOptions", kDirect},
    {40, "AttachToGeometryNode", kQueued},
    {41, "LoadAndAttachInfluenceBuffer", kQueued},
    {42, "LoadInfluenceBuffer", kQueued},
    {43, "GetInfluenceBufferState", kDirect},
    {44, "LoadUniformBuffer", kQueued},
    {45, "GetUniformBufferState", kDirect},
    {46, "AddNodeToScene", kQueued},
    {47, "RemoveNodeFromScene", kQueued},
    {48, "SetSceneLight", kQueued},
    {49, "BroadcastToSceneNodes", kQueued},
    {50, "SetSceneValue", kQueued},
    {51, "InitView", kQueued},
    {52, "CreateViewTarget", kQueued},
    {53, "ExtractViewTexture", kQueued},
    {54, "SetViewEnabled", kQueued},
    {55, "ReleaseViewResources", kQueued},
    {56, "SetViewClearColour", kQueued},
    {57, "SetViewMode", kQueued},
    {58, "SetViewShadowSwitch", kQueued},
    {59, "SetViewShadowDistance", kQueued},
    {60, "SetViewSize", kQueued},
    {61, "SetViewCamera", kQueued},
    {62, "SetViewScene", kQueued},
    {63, "SetViewShadowSettings", kQueued},
    {64, "SetViewLayer", kQueued},
    {65, "SetViewPostProcChain", kQueued},
    {66, "SetViewMaskA", kQueued},
    {67, "AddViewMaskA", kQueued},
    {68, "ClearViewMaskA", kQueued},
    {69, "SetViewMaskB", kQueued},
    {70, "AddViewMaskB", kQueued},
    {71, "ClearViewMaskB", kQueued},
    {72, "SetViewOutput", kQueued},
    {73, "GetViewResult", kDirect},
    {74, "SetViewName", kQueued},
    {75, "Reserved75", kNone},
    {76, "SetCameraClipPlanes", kQueued},
    {77, "SetCameraClipPlane", kQueued},
    {78, "SetCameraProjection", kQueued},
    {79, "SetCameraFrustum", kQueued},
    {80, "SetCameraMatrices", kQueued},
    {81, "SetLightType", kQueued},
    {82, "SetLightColour", kQueued},
    {83, "SetLightIntensity", kQueued},
    {84, "SetLightColourAndIntensity", kQueued},
    {85, "SetLightCone", kQueued},
    {86, "SetVertexBufferDecl", kDirect},
    {87, "SetVertexBufferCount", kQueued},
    {88, "LoadBufferData", kDirect},
    {89, "BufferCallbackImmed", kDirect},
    {90, "GetBufferLoadState", kDirect},
    {91, "SetChunkVertexBuffer", kQueued},
    {92, "SetChunkIndexBuffer", kQueued},
    {93, "SetChunkPrimitive", kQueued},
    {94, "SetChunkFlags", kQueued},
    {95, "SetChunkIntParam", kQueued},
    {96, "SetChunkFloatParam", kQueued},
    {97, "SetLODChunk", kQueued},
    {98, "SetLODMaterial", kQueued},
    {99, "RemoveLODEntry", kQueued},
    {100, "SetNodeGeometry", kQueued},
    {101, "SetMeshLODCount", kQueued},
    {102, "SetMeshLOD", kQueued},
    {103, "SetMeshLODDistance", kQueued},
    {104, "SetMeshBounds", kQueued},
    {105, "AddMultiNodeChild", kQueued},
    {106, "RemoveMultiNodeChild", kQueued},
    {107, "EnumerateMaterials", kDirect},
    {108, "DumpMaterialTypes", kDirect},
    {109, "FindMaterial", kDirect},
    {110, "GetMaterialObjectSlots", kDirect},
    {111, "LookupMaterial", kDirect},
    {112, "SetMaterialDescriptor", kQueued},
    {113, "EnsureMaterialProxy", kQueued},
    {114, "SetMaterialTexture", kQueued},
    {115, "SetMaterialParameter", kDirect},
    {116, "SetMaterialObject", kQueued},
    {117, "SetMaterialOverride", kQueued},
    {118, "LoadTextureFile", kDirect},
    {119, "LoadTextureSource", kDirect},
    {120, "LoadTextureData", kDirect},
    {121, "LoadTextureMemory", kDirect},
    {122, "PollTextureLoad", kDirect},
    {123, "SetTextureBuffer", kQueued},
    {124, "ExtractTexture", kQueued},
    {125, "AddPostProcEffect", kQueued},
    {126, "SetPostProcEffectRenderSize", kQueued},
    {127, "SetPostProcEffectTexture", kQueued},
    {128, "Reserved128", kNone},
    {129, "SetPostProcEffectObject", kQueued},
    {130, "SetPostProcEffectInput", kQueued},
    {131, "SetPostProcEffectOutput", kQueued},
    {132, "SetPostProcEffectMaterial", kQueued},
    {133, "AddUIComponent", kQueued},
    {134, "AddUIComponent3", kQueued},
    {135, "SetUIComponentSources", kQueued},
    {136, "SetUIComponentSources3", kQueued},
    {137, "RemoveUIComponent", kQueued},
    {138, "InsertRenderFence", kQueued},
    {139, "RemoveRenderFence", kQueued},
    {140, "Initialize", kDirect},
    {141, "QueueRequest", kDirect},
    {142, "ProcessRequestQueue", kDirect},
    {143, "IsRenderResource", kDirect},
    {144, "GetServerObject", kDirect},
};

} // namespace

// Uses the number as the array index and never compares it with the number field, so an entry
// inserted without renumbering would be handed out under the wrong number. The result points into
// the constant table: it stays valid for the whole run and must not be freed.
const ServerSlot* GetServerSlot(int32_t number)
{
    // The number is signed, so both ends are checked before it becomes an index: -1 and 145 give
    // null, while 144 gives the last entry, GetServerObject.
    if (number < 0 || number >= kServerSlotCount)
        return nullptr;
    return &kSlots[number];
}

// Compares byte by byte, so case matters and part of a name does not match. Raising
// kServerSlotCount without adding an entry would still compile, but it would leave a null name at
// the end of the table for this loop to read through.
const ServerSlot* FindServerSlot(const char* name)
{
    if (!name)
        return nullptr;
    for (const ServerSlot& slot : kSlots) {
        const char* a = slot.name;
        const char* b = name;
        // Stops at the end of the slot's name or at the first differing byte. The caller's text is
        // not read past its end, because its zero byte differs from any byte that passes the first
        // test.
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        // Equal here means both texts ended together. In a search for AddUIComponent3, the name in
        // slot 133 is at its zero byte while the caller's text still has the 3, so the walk goes
        // on to slot 134.
        if (*a == *b)
            return &slot;
    }
    // An empty name also ends here, as no entry has an empty one.
    return nullptr;
}

// Counts from the table itself, so the result follows any edit to it. kNone gives 3, for slots 17,
// 75 and 128; a value outside the enum gives 0.
int32_t CountServerSlots(ServerSlotKind kind)
{
    int32_t n = 0;
    for (const ServerSlot& slot : kSlots)
        n += slot.kind == kind ? 1 : 0;
    return n;
}

} // namespace E2
