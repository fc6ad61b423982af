/*
 * Translates between enumeration values and their names, and keeps the effective name of a
 * requested material. Each table is an array whose index is the value, built on the first call of
 * its function. The free functions wrap Find and Name and differ in what they answer for null or
 * unmatched text. MaterialSupport picks its effective name from the status it is given.
 */
#include "interface/RenderEnumNames.h"

#include <strings.h>

namespace RenderEnumNames {

int32_t Table::Find(const char* text) const
{
    if (!text)
        return -1;
    // The whole name must match, so a prefix finds nothing; null entries are skipped.
    for (int32_t i = 0; i < count; ++i)
        if (names[i] && strcasecmp(names[i], text) == 0)
            return i;
    return -1;
}

namespace {
// The count comes from the array's type, so size and count follow the list without being kept by
// hand.
template <size_t N>
Table Make(const char* const (&names)[N])
{
    return Table{names, int32_t(N), int32_t(N), false};
}
} // namespace

// Both objects are static because the table points into the array and callers keep a reference to
// the table. Initialisation of such statics is thread-safe in C++11 and later.
#define RENDER_TABLE(Function, ...)                                                                                    \
    const Table& Function()                                                                                            \
    {                                                                                                                  \
        static const char* const names[] = {__VA_ARGS__};                                                              \
        static const Table table = Make(names);                                                                        \
        return table;                                                                                                  \
    }

// Position is value: a name inserted in the middle shifts the value of those after it. In
// AlphaClasses, for example, "Masked" is 2.
RENDER_TABLE(ClientObjectKinds, "Undefined", "Window", "Camera", "Viewport", "Scene", "GeometryNode", "MultiNode",
             "ParentableNode", "RenderMesh", "MeshLOD", "Chunk", "SimpleGeometry", "VertexBindCache", "VertexBuffer",
             "IndexBuffer", "InfluenceBuffer", "UniformBuffer", "Material", "Texture", "TextureBuffer", "Light",
             "PostProcChain", "PostProcEffect")
RENDER_TABLE(AlphaClasses, "Undefined", "Opaque", "Masked", "SemiTransparent")
RENDER_TABLE(BlendGroups, "UseDefault", "NoBlend", "DistanceSort", "AlphaCoverage", "PFX", "Decal")
RENDER_TABLE(SlotOrigins, "Undefined", "User", "System", "Geometry")
RENDER_TABLE(SlotTypes, "Undefined", "Texture", "Uniform")
RENDER_TABLE(SupportStatuses, "Unknown", "Supported", "Unsupported", "Fallback")
RENDER_TABLE(Filters, "Undefined", "Nearest", "Linear")
RENDER_TABLE(WrapModes, "Undefined", "ClampToEdge", "ClampToBorder", "Repeat", "MirroredRepeat")
RENDER_TABLE(ShadowGenerationModes, "Standard", "Instanced", "GS Instanced", "Multi Viewport")
RENDER_TABLE(ShadowFilterOffsetModes, "No Random", "Screen Space Pos", "World Space Pos")
RENDER_TABLE(DebugRenderModes, "Standard Render", "Render Flat", "Render Unlit")
RENDER_TABLE(FenceInputs, "FI_ClientStart", "FI_ClientFinish", "FI_ServerStart", "FI_ServerFinish")
RENDER_TABLE(FenceStates, "FS_Uninitialized", "FS_Queued", "FS_QueuedAndDequeued", "FS_StartedAwatingFinish",
             "FS_StartedAndDequeued", "FS_Finished")
RENDER_TABLE(EventJobStates, "Null", "Queued", "Running", "Compleated")
RENDER_TABLE(ThreadModes, "Unconfigured", "IdleThreadMode", "SingleThreadMode", "MultiThreadMode")
RENDER_TABLE(LoadPriorities, "Immediate", "HighPri", "MedPri", "LowPri")

#undef RENDER_TABLE

} // namespace RenderEnumNames

int32_t BlendGroupFromName(const char* text)
{
    // Find would give -1 for null, so null is turned into 0, "UseDefault", before the search;
    // unmatched text still gives -1.
    return text ? RenderEnumNames::BlendGroups().Find(text) : 0;
}

const char* BlendGroupName(int32_t value)
{
    return RenderEnumNames::BlendGroups().Name(value);
}

int32_t SlotTypeFromName(const char* text)
{
    return RenderEnumNames::SlotTypes().Find(text);
}

int32_t FilterFromName(const char* text)
{
    if (!text)
        return 0;
    const int32_t value = RenderEnumNames::Filters().Find(text);
    // Unmatched text cannot be told from "Undefined" here: "linear" gives 2, "cubic" gives 0.
    return value < 0 ? 0 : value;
}

uint8_t AlphaClassFromName(const char* text)
{
    if (!text)
        return 0;
    const int32_t value = RenderEnumNames::AlphaClasses().Find(text);
    // The result is unsigned, so a failed search is reported as 255, outside the table's 0 to 3.
    return value < 0 ? 255 : uint8_t(value);
}

int32_t SlotOriginFromName(const char* text)
{
    return RenderEnumNames::SlotOrigins().Find(text);
}

// Reads slotSource, not slotType: a source of 2 gives "System", and one outside 0 to 3 gives null.
const char* SlotOriginName(const MaterialSlot& slot)
{
    return RenderEnumNames::SlotOrigins().Name(slot.slotSource);
}

namespace {
// A static inside the function is built at first use, so a MaterialSupport made during static
// initialisation finds it ready.
const Zel::PString& UnknownMaterial()
{
    static const Zel::PString name("UnknownMaterial");
    return name;
}
const Zel::PString& UnsupportedMaterial()
{
    static const Zel::PString name("UnsupportedMaterial");
    return name;
}
} // namespace

// The starting state equals that of SetStatus(0): status 0 with the unknown name.
MaterialSupport::MaterialSupport(const Zel::PString& name) : m_requested(name), m_effective(UnknownMaterial()) {}

// The fallback name is used for status 3 only. The requested name never changes, so a later status
// 1 brings it back.
void MaterialSupport::SetStatus(int32_t status, const Zel::PString& fallback)
{
    m_status = status;
    switch (status) {
    case 0:
        m_effective = UnknownMaterial();
        break;
    case 1:
        m_effective = m_requested;
        break;
    case 2:
        m_effective = UnsupportedMaterial();
        break;
    case 3:
        m_effective = fallback;
        break;
    // Any other status is stored but leaves the effective name as it was; SupportStatusName then
    // gives null.
    default:
        break;
    }
}

const char* SupportStatusName(const MaterialSupport& support)
{
    return RenderEnumNames::SupportStatuses().Name(support.Status());
}
