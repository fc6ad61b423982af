#pragma once

#include "interface/RenderInterfaceValues.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Element usages: VIT_Undefined 0, Position 1, Color0 2, Normal 3, Tangent 4,
// Weightsb 5, Weightsf 6, WeightIndex 7, Texture0..7 8-15, Generic0..7 16-23.
enum VertexUsage : int32_t
{
    VIT_Undefined = 0,
    VIT_Position,
    VIT_Color0,
    VIT_Normal,
    VIT_Tangent,
    VIT_Weightsb,
    VIT_Weightsf,
    VIT_WeightIndex,
    VIT_Texture0,
    VIT_Texture1,
    VIT_Texture2,
    VIT_Texture3,
    VIT_Texture4,
    VIT_Texture5,
    VIT_Texture6,
    VIT_Texture7,
    VIT_Generic0,
    VIT_Generic1,
    VIT_Generic2,
    VIT_Generic3,
    VIT_Generic4,
    VIT_Generic5,
    VIT_Generic6,
    VIT_Generic7,
    VIT_Count
};

// Element data types 0 "x" .. 10 "C" (a packed colour).
enum VertexDataType : int32_t
{
    VDT_None = 0,
    VDT_b,
    VDT_B,
    VDT_n,
    VDT_N,
    VDT_s,
    VDT_S,
    VDT_l,
    VDT_L,
    VDT_f,
    VDT_C,
    VDT_Count
};

struct VertexUsageInfo
{
    Zel::PString name;
    const char* code = nullptr;
    int32_t usageClass = 0; // 0 attribute, 1 skinning, 2 generic
    int32_t count = 0;
    int32_t type = 0;
    int32_t semantic = 0;
};
// A copy of the usage's row; a row without a name above VIT_Generic7.
VertexUsageInfo UsageInfo(int32_t usage);
// The usage table's entry count and whether it was built out of order.
int32_t UsageTableCount();
bool UsageTableMismatch();

namespace E2 {

class VertexDecl
{
public:
    // Attached by a back end; released with the declaration.
    class APIItem : public Zel::ReferenceCount
    {};

    struct Element
    {
        int32_t usage = 0;
        Zel::PString name;
        int32_t offset = -1;
        int32_t count = 0;
        int32_t type = 0;
        int32_t semantic = 0;
        int32_t reserved = 0;
        uint8_t normalised = 0;
    };
    struct Stream
    {
        int32_t stride = 0;
        int32_t capacity = 0;
        std::vector<Element> elements;
        int32_t ElementCount() const { return int32_t(elements.size()); }
    };

    explicit VertexDecl(int32_t kind);
    virtual ~VertexDecl();
    VertexDecl(const VertexDecl&) = delete;
    VertexDecl& operator=(const VertexDecl&) = delete;

    void AllocateStreams(uint32_t count);
    void AllocateElements(uint32_t stream, int32_t capacity);
    // Count -1, type 0 and semantic 1 take the usage's defaults; offset -1
    // follows the previous element; normalised -1 takes the type's default.
    // An element past the stream's room is dropped.
    void AddElement(uint32_t stream, int32_t usage, int32_t count = -1, int32_t type = 0, int32_t semantic = 1,
                    const char* name = nullptr, int32_t offset = -1, int32_t normalised = -1);

    int32_t GetElementCount(int32_t usage) const;
    int32_t FindElementOffset(int32_t usage) const;
    int32_t GetElementSemantic(int32_t usage) const;
    int32_t FindElementStream(int32_t usage) const;
    const std::vector<int32_t>& GetUsageList();

    int32_t GetId() const { return m_id; }
    int32_t GetKind() const { return m_kind; }
    uint32_t GetStreamCount() const { return uint32_t(m_streams.size()); }
    const Stream& GetStream(uint32_t i) const { return m_streams[i]; }
    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetAttributeSignature() const { return m_attributes; }
    const Zel::PString& GetSkinSignature() const { return m_skin; }
    APIItem* GetAPIItem() const { return m_apiItem; }
    void SetAPIItem(APIItem* item);
    // For the empty format, whose names are given.
    void SetNames(const Zel::PString& name, const Zel::PString& attributes, const Zel::PString& skin);

private:
    void FinaliseStream(uint32_t stream);
    const Element* Find(int32_t usage, int32_t* streamOut) const;

    int32_t m_id;
    int32_t m_kind;
    std::vector<Stream> m_streams;
    Zel::PString m_name;
    Zel::PString m_attributes;
    Zel::PString m_skin;
    APIItem* m_apiItem = nullptr;
    std::atomic<bool> m_usageListBuilt{false};
    std::vector<int32_t> m_usageList;
};

// The shared declaration of one of the 31 format keys, built on first
// request; null for any other key. Keys compare by interned identity.
VertexDecl* GetVertexDecl(const Zel::PString& key);
void ReleaseAllVertexDecls();

} // namespace E2

// Interns the 31 format keys in format-number order.
void RegisterVertexFormatKeys();
// The registered keys in format-number order.
const std::vector<Zel::PString>& VertexFormatKeys();

// Where one element of a vertex lies: {stride, data + offset}, or {0, null}.
E2::ElementCursor MakeElementCursor(const E2::VertexDecl& decl, int32_t usage, void* vertexData);

// The vertex of format 3: position, packed colour, one texture coordinate.
struct VertexP3fC01CT02f
{
    VertexP3fC01CT02f(float x, float y, float z, uint32_t colour, float u, float v)
        : position{x, y, z}, colour(colour), texture{u, v}
    {
    }
    float position[3];
    uint32_t colour;
    float texture[2];
};
E2::VertexDecl* GetVertexDeclP3fC01CT02f();
