#include "index/AssetRecordLoader.h"

#include "index/AssetIndexRec.h"
#include "index/AssetIndexTextTable.h"
#include "index/AssetRecordBody.h"
#include "kuid/KUID.h"
#include "streams/CXStream.h"

#include <cstring>
#include <memory>

namespace {

// The record body's fields from memory. The first field that does not fit
// stops the reading: every later field reads as zero or empty. Without Make
// no text is made: the body is only stepped over (the layout depends on the
// version and the texts' lengths alone).
template <bool Make>
class BytesSource
{
public:
    BytesSource(AssetRecordLoader& loader, const uint8_t* cursor, const uint8_t* end)
        : m_loader(loader), m_cursor(cursor), m_end(end)
    {
    }

    bool Bool() { return U8() != 0; }
    uint8_t U8() { return Fixed<uint8_t>(); }
    int32_t I32() { return Fixed<int32_t>(); }
    float F32() { return Fixed<float>(); }
    uint64_t U64() { return Fixed<uint64_t>(); }
    KUID Kuid()
    {
        const int32_t content = Fixed<int32_t>();
        const uint32_t packed = Fixed<uint32_t>();
        return m_failed || !Make ? KUID() : KUID::Unpack(packed, content);
    }
    // The stream's long text: u32 (length + 1), the bytes, a NUL; 0 and 1
    // are empty.
    bool Long(const char*& bytes, uint64_t& n)
    {
        n = 0;
        bytes = "";
        const uint32_t field = Fixed<uint32_t>();
        if (m_failed)
            return false;
        if (field == 0)
            return true;
        if (field == 1) {
            Fixed<uint8_t>();
            return !m_failed;
        }
        if (field > CXStreamMaxStringLength + 1 || field > Left())
            return Fail();
        bytes = reinterpret_cast<const char*>(m_cursor);
        m_cursor += field;
        n = field - 1;
        return true;
    }
    // The file's short text: one length byte, 255 escaping to a u32.
    bool Short(const char*& bytes, uint64_t& n)
    {
        n = 0;
        bytes = "";
        const uint8_t small = Fixed<uint8_t>();
        const uint64_t length = small == 255 ? Fixed<uint32_t>() : small;
        if (m_failed)
            return false;
        if (length > Left())
            return Fail();
        bytes = reinterpret_cast<const char*>(m_cursor);
        m_cursor += length;
        n = length;
        return true;
    }
    CXString Shared(const char* bytes, uint64_t n) { return Make ? m_loader.Shared(bytes, n) : CXString(); }
    CXString Unique(const char* bytes, uint64_t n) { return Make ? m_loader.Unique(bytes, n) : CXString(); }
    Zel::String Path(const char* bytes, size_t n) { return Make ? m_loader.Path(bytes, n) : Zel::String(); }
    Zel::PString Root(const char* bytes, size_t n) { return Make ? m_loader.Root(bytes, n) : Zel::PString(); }
    // The record is the loader's alone: an empty field takes the text
    // without the string assignment lock, which threads loading at once
    // would otherwise all queue on.
    void Store(CXString& field, CXString&& text)
    {
        if (!field.IsEmpty()) {
            field = std::move(text);
            return;
        }
        std::destroy_at(&field);
        std::construct_at(&field, std::move(text));
    }
    bool Failed() const { return m_failed; }
    const uint8_t* Cursor() const { return m_cursor; }
    bool Pass(uint32_t n)
    {
        if (Left() < n)
            return Fail();
        m_cursor += n;
        return true;
    }

private:
    uint64_t Left() const { return uint64_t(m_end - m_cursor); }
    bool Fail()
    {
        m_failed = true;
        m_cursor = m_end;
        return false;
    }
    template <typename T>
    T Fixed()
    {
        T value{};
        if (Left() < sizeof value) {
            Fail();
            return value;
        }
        std::memcpy(&value, m_cursor, sizeof value);
        m_cursor += sizeof value;
        return value;
    }

    AssetRecordLoader& m_loader;
    const uint8_t* m_cursor;
    const uint8_t* m_end;
    bool m_failed = false;
};

// Records the body's layout for a version: its fields are read in an order
// that depends on the version alone, so the layout is a list of fixed runs
// and texts.
class LayoutSource
{
public:
    explicit LayoutSource(std::vector<AssetRecordLoader::Step>& steps) : m_steps(steps) {}

    bool Bool() { return Fixed(1) != 0; }
    uint8_t U8() { return uint8_t(Fixed(1)); }
    int32_t I32() { return int32_t(Fixed(4)); }
    float F32() { return float(Fixed(4)); }
    uint64_t U64() { return Fixed(8); }
    KUID Kuid()
    {
        Fixed(8);
        return KUID();
    }
    bool Long(const char*& bytes, uint64_t& n) { return Text(AssetRecordLoader::Step::kLong, bytes, n); }
    bool Short(const char*& bytes, uint64_t& n) { return Text(AssetRecordLoader::Step::kShort, bytes, n); }
    CXString Shared(const char*, uint64_t) { return CXString(); }
    CXString Unique(const char*, uint64_t) { return CXString(); }
    Zel::String Path(const char*, size_t) { return Zel::String(); }
    Zel::PString Root(const char*, size_t) { return Zel::PString(); }
    void Store(CXString&, CXString&&) {}
    bool Failed() const { return false; }

private:
    uint64_t Fixed(uint32_t n)
    {
        if (m_steps.empty() || m_steps.back().kind != AssetRecordLoader::Step::kFixed)
            m_steps.push_back({AssetRecordLoader::Step::kFixed, 0});
        m_steps.back().bytes += n;
        return 0;
    }
    bool Text(uint8_t kind, const char*& bytes, uint64_t& n)
    {
        m_steps.push_back({kind, 0});
        bytes = "";
        n = 0;
        return true;
    }

    std::vector<AssetRecordLoader::Step>& m_steps;
};

} // namespace

AssetRecordLoader::AssetRecordLoader(uint32_t version, uint32_t obsoletionGeneration)
    : m_version(version), m_generation(obsoletionGeneration)
{
}

const std::vector<AssetRecordLoader::Step>& AssetRecordLoader::Layout()
{
    if (m_layout.empty()) {
        LayoutSource source(m_layout);
        AssetIndexRec scratch;
        AssetRecordBody::Read(scratch, source, m_version, m_generation);
    }
    return m_layout;
}

AssetRecordLoader::~AssetRecordLoader()
{
    if (m_slots)
        for (size_t i = 0; i < kSharedSlots; ++i)
            Forget(m_slots[i]);
}

void AssetRecordLoader::Forget(SharedSlot& slot)
{
    CXString::ReleaseReserved(slot.text, slot.spare);
    slot.spare = 0;
    // The slot is the loader's alone: no assignment lock.
    std::destroy_at(&slot.text);
    std::construct_at(&slot.text);
}

bool AssetRecordLoader::Read(AssetIndexRec& record, const uint8_t*& cursor, const uint8_t* end)
{
    BytesSource<true> source(*this, cursor, end);
    if (!AssetRecordBody::Read(record, source, m_version, m_generation))
        return false;
    cursor = source.Cursor();
    return true;
}

bool AssetRecordLoader::Skip(const uint8_t*& cursor, const uint8_t* end)
{
    if (m_version < 20)
        return false;
    BytesSource<false> source(*this, cursor, end);
    const char* bytes;
    uint64_t n;
    for (const Step& step : Layout()) {
        const bool passed = step.kind == Step::kFixed  ? source.Pass(step.bytes)
                            : step.kind == Step::kLong ? source.Long(bytes, n)
                                                       : source.Short(bytes, n);
        if (!passed)
            return false;
    }
    cursor = source.Cursor();
    return true;
}

CXString AssetRecordLoader::Shared(const char* bytes, uint64_t n)
{
    const uint64_t hash = AssetIndexTextTable::HashOf(bytes, n);
    if (!m_slots)
        m_slots = std::make_unique<SharedSlot[]>(kSharedSlots);
    SharedSlot& slot = m_slots[size_t(hash) & (kSharedSlots - 1)];
    const CXString& text = slot.text;
    if (text.Buffer() && slot.hash == hash && text.Length() == n && std::memcmp(text.Text(), bytes, size_t(n)) == 0) {
        if (slot.spare == 0) {
            CXString::ReserveShares(text, kSharesReserved);
            slot.spare = kSharesReserved;
        }
        --slot.spare;
        return CXString::AdoptReserved(text);
    }
    Forget(slot);
    CXString found = AssetIndexTextTable::Global().Intern(bytes, n, hash, m_texts);
    if (!found.Buffer())
        return found;
    slot.hash = hash;
    std::destroy_at(&slot.text);
    std::construct_at(&slot.text, CXString::ShareUnshared(found));
    return found;
}

CXString AssetRecordLoader::Unique(const char* bytes, uint64_t n)
{
    return m_texts.Make(bytes, n);
}

Zel::String AssetRecordLoader::Path(const char* bytes, size_t n)
{
    // A text cut to nothing at a leading NUL is an explicit empty string, as
    // the stream reader makes it.
    if (n == 0)
        return Zel::String(bytes, 0);
    return m_paths.Make(bytes, uint32_t(n));
}

Zel::PString AssetRecordLoader::Root(const char* bytes, size_t n)
{
    if (m_lastRoot.IsNull() || m_lastRoot.Length() != n || std::memcmp(m_lastRoot.Text(), bytes, n) != 0)
        m_lastRoot = Zel::PString(bytes, uint32_t(n));
    return m_lastRoot;
}
