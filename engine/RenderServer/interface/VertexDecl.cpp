/*
 * Builds vertex layouts from a fixed format table and answers where an element of a vertex lies.
 * One index picks the key, the format row and the cache slot, so these three must stay in step. On
 * a first request the row's elements go through AddElement, which fills gaps from the usage table;
 * the element that fills the stream makes FinaliseStream work out offsets, stride and names.
 * Streams must be allocated first, then their elements, before any are added. Declarations in the
 * cache are shared as raw pointers and die in ReleaseAllVertexDecls.
 */
#include "interface/VertexDecl.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct TypeRow
{
    const char* code;
    int32_t bytes;
    uint8_t normalised;
};
// Indexed by VertexDataType, so the rows must keep the enum's order. Row 0 has no size and also
// stands in for types out of range. The rows "b" and "n" are both one byte and differ only in code
// and in the normalised default.
constexpr TypeRow kTypes[VDT_Count] = {{"x", 0, 0}, {"b", 1, 0}, {"B", 1, 0}, {"n", 1, 1}, {"N", 1, 1}, {"s", 2, 1},
                                       {"S", 2, 1}, {"l", 4, 1}, {"L", 4, 1}, {"f", 4, 0}, {"C", 4, 1}};

// Holds the defaults of each usage, indexed by VertexUsage, and checks itself while it is built.
// Store gets the row as a literal and the usage as an enum value; a difference, or a number of
// stores other than VIT_Count (8 + 8 + 8 = 24), sets mismatch and building goes on.
struct UsageTable
{
    VertexUsageInfo rows[VIT_Count];
    int32_t count = 0;
    bool mismatch = false;

    void Store(int32_t position, int32_t usage, const char* name, const char* code, int32_t usageClass,
               int32_t componentCount, int32_t type, int32_t semantic)
    {
        if (position != usage)
            mismatch = true;
        rows[position] = VertexUsageInfo{Zel::PString(name), code, usageClass, componentCount, type, semantic};
        ++count;
    }

    UsageTable()
    {
        static const char* textureNames[8] = {"Texture0", "Texture1", "Texture2", "Texture3",
                                              "Texture4", "Texture5", "Texture6", "Texture7"};
        static const char* textureCodes[8] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"};
        static const char* genericNames[8] = {"Generic0", "Generic1", "Generic2", "Generic3",
                                              "Generic4", "Generic5", "Generic6", "Generic7"};
        static const char* genericCodes[8] = {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7"};
        Store(0, VIT_Undefined, "Undefined", "U", 0, 0, VDT_None, 0);
        Store(1, VIT_Position, "Position", "P", 0, 3, VDT_f, 2);
        Store(2, VIT_Color0, "Color0", "C0", 0, 1, VDT_C, 7);
        Store(3, VIT_Normal, "Normal", "N", 0, 3, VDT_f, 3);
        Store(4, VIT_Tangent, "Tangent", "Tg", 0, 3, VDT_f, 5);
        // Weightsb and Weightsf share the code "Wg", so the skin signature cannot tell them apart.
        // The stream name can, because the type code follows the count: Wg4N against Wg4f.
        Store(5, VIT_Weightsb, "Weightsb", "Wg", 1, 2, VDT_N, 9);
        Store(6, VIT_Weightsf, "Weightsf", "Wg", 1, 4, VDT_f, 9);
        Store(7, VIT_WeightIndex, "WeightIndex", "Wi", 1, 4, VDT_B, 8);
        for (int32_t i = 0; i < 8; ++i)
            Store(8 + i, VIT_Texture0 + i, textureNames[i], textureCodes[i], 0, 2, VDT_f, 6);
        for (int32_t i = 0; i < 8; ++i)
            Store(16 + i, VIT_Generic0 + i, genericNames[i], genericCodes[i], 2, 4, VDT_f, 10);
        if (count != VIT_Count)
            mismatch = true;
    }
};

UsageTable& Usages()
{
    static UsageTable table;
    return table;
}

// Marks a declaration that has no names yet. FinaliseStream compares m_name with it to choose
// between setting the names and appending to them.
const Zel::PString& UnknownVertex()
{
    static const Zel::PString name("UnknownVertex");
    return name;
}

// Ids count up from 0 over all declarations, so a format built again after a release gets a new
// id.
std::atomic<int32_t> g_nextId{0};
std::mutex g_usageListMutex;
std::mutex g_declLock;

struct FormatElement
{
    int32_t usage;
    int32_t count;
    int32_t type;
};
struct Format
{
    const char* key;
    int32_t kind;
    std::vector<FormatElement> elements;
};

// The 31 formats. Where a layout differs from its key, the layout is what
// buffers, shaders and input layouts use, so it is kept as it is.
const std::vector<Format>& Formats()
{
    constexpr int32_t P = VIT_Position, C = VIT_Color0, N = VIT_Normal, Tg = VIT_Tangent, Wb = VIT_Weightsb,
                      Wf = VIT_Weightsf, Wi = VIT_WeightIndex, T0 = VIT_Texture0, T1 = VIT_Texture1, G0 = VIT_Generic0;
    const FormatElement p{P, 3, VDT_f}, c{C, 1, VDT_C}, n{N, 3, VDT_f}, tg{Tg, 3, VDT_f}, t0{T0, 2, VDT_f},
        t1{T1, 2, VDT_f};
    auto g = [&](int32_t i, int32_t count) { return FormatElement{G0 + i, count, VDT_f}; };
    // The row order is the format number. Row 0 must stay the empty format, because GetVertexDecl
    // names index 0 by hand and gives it no stream. A further row also needs a further slot in
    // Cache, whose size is fixed at 31.
    static const std::vector<Format> formats = {
        {"NoVertex", 1, {}},
        {"S0_P3fC01C", 2, {p, c}},
        {"S0_P3fT02f", 2, {p, t0}},
        {"S0_P3fC01CT02f", 2, {p, c, t0}},
        {"S0_P3fC01CT02fT12f", 2, {p, c, t0, t1}},
        {"S0_P3fN3fT02f", 2, {p, n, t0}},
        {"S0_P3fN3fT02fT12f", 2, {p, n, t0, t1}},
        {"S0_P3fN3fTg3fT02f", 2, {p, n, tg, t0}},
        {"S0_P3fN3fTg3fT02fT12f", 2, {p, n, tg, t0, t1}},
        {"S0_P3fC01CN3fTg3fT02f", 2, {p, c, n, tg, t0}},
        {"S0_P3fC01CN3fTg3fT02fT12f", 2, {p, c, n, tg, t0, t1}},
        {"S0_P3fWi2BWg2NN3fTg3fT02f", 2, {p, {Wi, 2, VDT_B}, {Wb, 2, VDT_N}, n, tg, t0}},
        {"S0_P3fWi2BWg2NN3fTg3fT02fT12f", 2, {p, {Wi, 2, VDT_B}, {Wb, 2, VDT_n}, n, tg, t0, t1}},
        {"S0_P3fC01CWi2BWg2nN3fTg3fT02f", 2, {p, c, {Wi, 2, VDT_B}, {Wb, 2, VDT_N}, n, tg, t0}},
        {"S0_P3fC01CWi2BWg2nN3fTg3fT02fT12f", 2, {p, c, {Wi, 2, VDT_B}, {Wb, 2, VDT_N}, n, tg, t0, t1}},
        {"S0_P3fWi4BWg4NN3fTg3fT02f", 2, {p, {Wi, 4, VDT_B}, {Wb, 4, VDT_N}, n, tg, t0}},
        {"S0_P3fWi4BWg4NN3fTg3fT02fT12f", 2, {p, {Wi, 4, VDT_B}, {Wb, 4, VDT_N}, n, tg, t0, t1}},
        {"S0_P3fC01CWi4BWg4nN3fTg3fT02f", 2, {p, c, {Wi, 4, VDT_B}, {Wb, 4, VDT_N}, n, tg, t0}},
        {"S0_P3fC01CWi4BWg4nN3fTg3fT02fT12f", 2, {p, c, {Wi, 4, VDT_B}, {Wb, 4, VDT_N}, n, tg, t0, t1}},
        {"S0_P3fWi4BWg4fN3fTg3fT02f", 2, {p, {Wi, 4, VDT_B}, {Wf, 4, VDT_f}, n, tg, t0}},
        {"S0_P3fWi4BWg4fN3fTg3fT02fT12f", 2, {p, {Wi, 4, VDT_B}, {Wf, 4, VDT_f}, n, tg, t0, t1}},
        {"S0_P3fC01CWi4BWg4fN3fTg3fT02f", 2, {p, c, {Wi, 4, VDT_B}, {Wf, 4, VDT_f}, n, tg, t0}},
        {"S0_P3fC01CWi4BWg4fN3fTg3fT02fT12f", 2, {p, c, {Wi, 4, VDT_B}, {Wf, 4, VDT_f}, n, tg, t0, t1}},
        {"S0_G04fG14fG24fG34fG44fG53fG64f", 4, {g(0, 4), g(1, 4), g(2, 4), g(3, 4), g(4, 4), g(5, 3), g(6, 4)}},
        {"S0_G04fG14fG24fG34fG44fG54fG62f", 4, {g(0, 4), g(1, 4), g(2, 4), g(3, 4), g(4, 4), g(5, 4), g(6, 3)}},
        {"S0_G04fG14fG24fG34fG44fG54fG63f", 4, {g(0, 4), g(1, 4), g(2, 4), g(3, 4), g(4, 4), g(5, 4), g(6, 2)}},
        {"S0_G04fG14fG24fG34fG44fG53f", 4, {g(0, 4), g(1, 4), g(2, 4), g(3, 4), g(4, 4), g(5, 3)}},
        {"S0_G04fG14fG24f", 4, {g(0, 4), g(1, 4), g(2, 4)}},
        {"S0_G04fG14fG24fG31fG44f", 4, {g(0, 4), g(1, 4), g(2, 4), g(3, 1), g(4, 4)}},
        {"S0_P3fWi2BWg2nN3fT02f", 2, {p, {Wi, 2, VDT_B}, {Wb, 2, VDT_N}, n, t0, c}},
        {"S0_P3fC01CT02f_changeme_1", 2, {p, t0}},
    };
    return formats;
}

std::vector<Zel::PString>& Keys()
{
    static std::vector<Zel::PString> keys;
    return keys;
}

std::vector<E2::VertexDecl*>& Cache()
{
    static std::vector<E2::VertexDecl*> cache(31, nullptr);
    return cache;
}

std::string Lower(std::string text)
{
    for (char& ch : text)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

VertexUsageInfo UsageInfo(int32_t usage)
{
    if (usage < 0 || usage >= VIT_Count)
        return VertexUsageInfo{};
    return Usages().rows[usage];
}

int32_t UsageTableCount()
{
    return Usages().count;
}

bool UsageTableMismatch()
{
    return Usages().mismatch;
}

namespace E2 {

VertexDecl::VertexDecl(int32_t kind)
    : m_id(g_nextId.fetch_add(1)), m_kind(kind), m_name(UnknownVertex()), m_attributes(UnknownVertex()),
      m_skin(UnknownVertex())
{
}

VertexDecl::~VertexDecl()
{
    if (m_apiItem)
        m_apiItem->Release();
}

void VertexDecl::SetAPIItem(APIItem* item)
{
    // AddRef comes before Release so that setting the item already held cannot drop its last
    // reference in between. Null just lets the old item go.
    if (item)
        item->AddRef();
    if (m_apiItem)
        m_apiItem->Release();
    m_apiItem = item;
}

void VertexDecl::SetNames(const Zel::PString& name, const Zel::PString& attributes, const Zel::PString& skin)
{
    m_name = name;
    m_attributes = attributes;
    m_skin = skin;
}

void VertexDecl::AllocateStreams(uint32_t count)
{
    m_streams.assign(count, Stream{});
}

// The capacity is the exact number of elements expected, not a hint: the stream gets its stride
// and names only when that many have been added. A negative value becomes 0, which accepts none.
void VertexDecl::AllocateElements(uint32_t stream, int32_t capacity)
{
    if (stream >= m_streams.size())
        return;
    m_streams[stream].capacity = std::max(capacity, 0);
    m_streams[stream].elements.clear();
    m_streams[stream].elements.reserve(size_t(m_streams[stream].capacity));
}

void VertexDecl::AddElement(uint32_t stream, int32_t usage, int32_t count, int32_t type, int32_t semantic,
                            const char* name, int32_t offset, int32_t normalised)
{
    if (stream >= m_streams.size())
        return;
    Stream& s = m_streams[stream];
    if (s.ElementCount() >= s.capacity)
        return;
    const VertexUsageInfo row = UsageInfo(usage);
    Element e;
    e.usage = usage;
    e.reserved = 0;
    e.offset = offset;
    e.count = count == -1 ? row.count : count;
    e.type = type == 0 ? row.type : type;
    e.semantic = semantic == 1 ? row.semantic : semantic;
    const int32_t typeIndex = e.type >= 0 && e.type < VDT_Count ? e.type : 0;
    e.normalised = normalised == -1 ? kTypes[typeIndex].normalised : uint8_t(normalised == 1 ? 1 : 0);
    e.name = name && *name ? Zel::PString(name) : row.name;
    s.elements.push_back(e);
    FinaliseStream(stream);
}

// Runs after each added element and returns early until the stream is full; up to then automatic
// offsets still read -1. Traced for position, packed colour and one texture coordinate: position
// at 0 takes 3 * 4 bytes, colour at 12 takes 4, texture at 16 takes 2 * 4, so the stride is 24,
// the name S0_P3fC01CT02f and the attribute signature p3c01t02.
void VertexDecl::FinaliseStream(uint32_t stream)
{
    Stream& s = m_streams[stream];
    if (s.ElementCount() != s.capacity)
        return;
    std::string streamName = "S" + std::to_string(stream) + "_";
    std::string attributes, skin;
    int32_t running = 0;
    int32_t stride = 0;
    for (Element& e : s.elements) {
        if (e.offset == -1)
            e.offset = running;
        // An explicit offset moves the packing position, so a following element with -1 lands
        // right behind it. No alignment padding is added.
        running = e.offset;
        const VertexUsageInfo row = UsageInfo(e.usage);
        const char* code = row.code ? row.code : "U";
        const int32_t typeIndex = e.type >= 0 && e.type < VDT_Count ? e.type : 0;
        // The type code goes into the stream name only; the signatures hold usage and count. Usage
        // class 1 feeds the skin signature and the other classes the attributes, so Wi2B with Wg2N
        // gives the skin signature wi2wg2.
        streamName += std::string(code) + std::to_string(e.count) + kTypes[typeIndex].code;
        (row.usageClass == 1 ? skin : attributes) += std::string(code) + std::to_string(e.count);
        running += kTypes[typeIndex].bytes * e.count;
        // Takes the furthest end, not the last one, since explicit offsets may go backwards: 4
        // bytes at 16 followed by 12 bytes at 0 give 20.
        stride = std::max(stride, running);
    }
    s.stride = stride;
    attributes = Lower(attributes);
    skin = Lower(skin);
    // The first stream to fill up replaces the placeholder and later ones append, for example
    // S0_P3f;S1_T02f with the attributes p3t02.
    if (m_name == UnknownVertex()) {
        m_name = Zel::PString(streamName.c_str());
        m_attributes = attributes.empty() ? Zel::PString() : Zel::PString(attributes.c_str());
        m_skin = skin.empty() ? Zel::PString() : Zel::PString(skin.c_str());
    } else {
        m_name = Zel::PString((std::string(m_name.TextOrEmpty()) + ";" + streamName).c_str());
        m_attributes = Zel::PString((std::string(m_attributes.TextOrEmpty()) + attributes).c_str());
        m_skin = Zel::PString((std::string(m_skin.TextOrEmpty()) + skin).c_str());
    }
}

// Returns the first match by stream, then by element, so a usage present twice hides its later
// entry. streamOut is written only on a match, which FindElementStream relies on to keep its -1.
// The pointer leads into the stream's vector and lasts only until its elements change.
const VertexDecl::Element* VertexDecl::Find(int32_t usage, int32_t* streamOut) const
{
    for (size_t s = 0; s < m_streams.size(); ++s)
        for (const Element& e : m_streams[s].elements)
            if (e.usage == usage) {
                if (streamOut)
                    *streamOut = int32_t(s);
                return &e;
            }
    return nullptr;
}

int32_t VertexDecl::GetElementCount(int32_t usage) const
{
    const Element* e = Find(usage, nullptr);
    return e ? e->count : -1;
}

int32_t VertexDecl::FindElementOffset(int32_t usage) const
{
    const Element* e = Find(usage, nullptr);
    return e ? e->offset : -1;
}

int32_t VertexDecl::GetElementSemantic(int32_t usage) const
{
    const Element* e = Find(usage, nullptr);
    return e ? e->semantic : 0;
}

int32_t VertexDecl::FindElementStream(int32_t usage) const
{
    int32_t stream = -1;
    Find(usage, &stream);
    return stream;
}

// Built on the first call and then kept: elements added afterwards do not show up, so call it once
// the declaration is complete.
const std::vector<int32_t>& VertexDecl::GetUsageList()
{
    // The acquire load pairs with the release store below, so a thread that sees true also sees
    // the filled list and can skip the lock.
    if (m_usageListBuilt.load(std::memory_order_acquire))
        return m_usageList;
    std::lock_guard<std::mutex> hold(g_usageListMutex);
    if (!m_usageListBuilt.load(std::memory_order_relaxed)) {
        for (const Stream& s : m_streams)
            for (const Element& e : s.elements)
                m_usageList.push_back(e.usage);
        m_usageListBuilt.store(true, std::memory_order_release);
    }
    return m_usageList;
}

VertexDecl* GetVertexDecl(const Zel::PString& key)
{
    // Built declarations go at process exit if the server has not released them.
    static const bool releaseAtExit = [] {
        // Makes the cache vector before the exit handler is registered. Teardown goes in reverse
        // order, so the handler runs while the vector still exists.
        Cache();
        std::atexit([] { ReleaseAllVertexDecls(); });
        return true;
    }();
    (void)releaseAtExit;
    std::lock_guard<std::mutex> hold(g_declLock);
    // Filled in place because g_declLock is already held and is not recursive; calling
    // RegisterVertexFormatKeys here would deadlock.
    if (Keys().empty())
        for (const Format& f : Formats())
            Keys().push_back(Zel::PString(f.key));
    const std::vector<Format>& formats = Formats();
    for (size_t i = 0; i < Keys().size(); ++i) {
        if (!(Keys()[i] == key))
            continue;
        // A reference, so the new declaration lands directly in its slot. Its name is made from
        // the elements and can differ from the key: the last format's is S0_P3fT02f, with a stride
        // of 20.
        VertexDecl*& cached = Cache()[i];
        if (!cached) {
            const Format& f = formats[i];
            cached = new VertexDecl(f.kind);
            if (i == 0) {
                cached->SetNames(Zel::PString("NoVertex"), Zel::PString("nov"), Zel::PString("noa"));
            } else {
                cached->AllocateStreams(1);
                cached->AllocateElements(0, int32_t(f.elements.size()));
                for (const FormatElement& e : f.elements)
                    cached->AddElement(0, e.usage, e.count, e.type, 1, nullptr, -1, -1);
            }
        }
        return cached;
    }
    return nullptr;
}

// Empties the slots but keeps the keys, so a later GetVertexDecl builds the format anew. Pointers
// handed out before this call must not be used after it.
void ReleaseAllVertexDecls()
{
    std::lock_guard<std::mutex> hold(g_declLock);
    for (VertexDecl*& decl : Cache()) {
        delete decl;
        decl = nullptr;
    }
}

} // namespace E2

void RegisterVertexFormatKeys()
{
    std::lock_guard<std::mutex> hold(g_declLock);
    if (!Keys().empty())
        return;
    for (const Format& f : Formats())
        Keys().push_back(Zel::PString(f.key));
}

const std::vector<Zel::PString>& VertexFormatKeys()
{
    RegisterVertexFormatKeys();
    return Keys();
}

E2::ElementCursor MakeElementCursor(const E2::VertexDecl& decl, int32_t usage, void* vertexData)
{
    const int32_t stream = decl.FindElementStream(usage);
    if (stream < 0)
        return E2::ElementCursor{};
    // For a vertex of format 3, VIT_Texture0 gives the stride 24 and vertexData + 16; adding the
    // stride reaches the same element of the next vertex.
    return E2::ElementCursor{decl.GetStream(uint32_t(stream)).stride,
                             static_cast<uint8_t*>(vertexData) + decl.FindElementOffset(usage)};
}

E2::VertexDecl* GetVertexDeclP3fC01CT02f()
{
    // The key is kept, not the declaration: a kept pointer would outlive
    // ReleaseAllVertexDecls.
    static const Zel::PString key("S0_P3fC01CT02f");
    return E2::GetVertexDecl(key);
}
