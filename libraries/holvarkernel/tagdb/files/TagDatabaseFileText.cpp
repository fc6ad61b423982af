// The text form of a configuration container: reader and writer.

#include "files/TagDatabaseFile.h"

#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "convert/BCSConvert.h"
#include "convert/BCSConverter_FloatText.h"
#include "convert/BCSConverter_IntText.h"
#include "containers/BCSRawData.h"
#include "kuid/KUID.h"
#include "containers/TDBArena.h"
#include "containers/TDBContainerTag.h"
#include "containers/TDBDataTag.h"
#include "files/TDBLog.h"
#include "containers/TagContainer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kMaxNameLength = 511;
constexpr uint32_t kLoggedText = 256; // what a log line shows of a long value
constexpr uint32_t kValueColumn = 40;
// Pieces written to a stream: small enough that the buffer stays in the
// cache and below the allocator's mapping threshold, so it costs no page faults.
constexpr size_t kWriteChunk = 32 << 10;

// Names are short: compared in place rather than through the library call.
bool Same(const char* a, const char* b, uint32_t n)
{
    if (n <= 16) {
        for (uint32_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

// 'A' to 'Z' in each byte of a word made lower case; other bytes stay.
uint64_t LowerWord(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = (atLeastA ^ pastZ) & ~word & (0x80 * kOnes);
    return word | (upper >> 2);
}

// A name's eight bytes as written: 'A' to 'Z' lower case, and a byte up to
// a space or from 0x80 on (below a space as a signed character) a '_'.
uint64_t NameWord(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t marked = ((0xA0 * kOnes - low) | word) & (0x80 * kOnes);
    const uint64_t mask = (marked >> 7) * 0xFF;
    return (LowerWord(word) & ~mask) | ('_' * kOnes & mask);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

#ifdef __SSE2__
// Bits of the 16 bytes that equal one of the characters.
template <char... kChars>
uint32_t MatchBits16(__m128i bytes)
{
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kChars)))), ...);
    return uint32_t(_mm_movemask_epi8(hit));
}

// The same for the 16 bytes at p.
template <char... kChars>
uint32_t MatchBits16(const char* p)
{
    return MatchBits16<kChars...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Sixteen bytes of a name as written (NameWord): 'A' to 'Z' lower case, and
// a byte up to a space or from 0x80 on a '_'.
__m128i NameBytes16(__m128i bytes)
{
    const __m128i blank = _mm_cmpgt_epi8(_mm_set1_epi8(33), bytes);
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), bytes));
    const __m128i lowered = _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    return _mm_or_si128(_mm_and_si128(blank, _mm_set1_epi8('_')), _mm_andnot_si128(blank, lowered));
}

// A name of at most 16 bytes, read 16 at once: every name's block holds at
// least 16 bytes. Most names are this short.
bool ShortName(const Zel::PString& name)
{
    return !name.IsNull() && name.Length() <= 16 && name.Entry()->capacity >= 16;
}

__m128i NameLoad16(const Zel::PString& name)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.Entry()->Text()));
}

// The bits of a short name's bytes.
uint32_t NameMask(const Zel::PString& name)
{
    return (uint32_t(1) << name.Length()) - 1;
}

// The same for the 64 bytes at p, one bit a byte.
template <char... kChars>
uint64_t MatchBits64(const char* p)
{
    return uint64_t(MatchBits16<kChars...>(p)) | uint64_t(MatchBits16<kChars...>(p + 16)) << 16 |
           uint64_t(MatchBits16<kChars...>(p + 32)) << 32 | uint64_t(MatchBits16<kChars...>(p + 48)) << 48;
}
#endif

// The first byte from p on that is none of the characters. Written files pad
// every value to its column and indent every line, so runs are taken 64
// bytes a step: one step, and one branch, covers nearly every run. Where
// most runs are short (kShortFirst), 16 bytes are tried first.
template <bool kShortFirst, char... kChars>
const char* SkipAll(const char* p, const char* end)
{
#ifdef __SSE2__
    if (kShortFirst && end - p >= 16) {
        const uint32_t other = ~MatchBits16<kChars...>(p) & 0xFFFFu;
        if (other != 0)
            return p + __builtin_ctz(other);
        p += 16;
    }
    while (end - p >= 64) {
        const uint64_t other = ~MatchBits64<kChars...>(p);
        if (other != 0)
            return p + __builtin_ctzll(other);
        p += 64;
    }
#endif
    while (p < end && ((*p == kChars) || ...))
        ++p;
    return p;
}

// The first byte from p on that is one of the characters, or end.
template <char... kChars>
const char* FindAny(const char* p, const char* end)
{
#ifdef __SSE2__
    while (end - p >= 16) {
        const uint32_t hit = MatchBits16<kChars...>(p);
        if (hit != 0)
            return p + __builtin_ctz(hit);
        p += 16;
    }
#endif
    while (p < end && !((*p == kChars) || ...))
        ++p;
    return p;
}

// Skips spaces and tabs: mostly the padding before a value, up to its column.
const char* SkipBlanks(const char* p, const char* end)
{
    return SkipAll<false, ' ', '\t'>(p, end);
}

// Where a name that begins at p ends: white space, a '}' or the end of the data.
const char* NameEnd(const char* p, const char* end)
{
    return FindAny<' ', '\t', '\r', '\n', '}'>(p, end);
}

// Skips spaces, tabs and line ends: mostly a line end and an indent.
const char* SkipWhite(const char* p, const char* end)
{
    return SkipAll<true, ' ', '\t', '\r', '\n'>(p, end);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

size_t CountOccurrences(std::string_view text, std::string_view pattern)
{
    size_t count = 0;
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

// A text the reader takes for a KUID: one of its forms, mentioned once. What
// that KUID is comes from the lenient parse.
bool LooksLikeKUID(std::string_view text)
{
    return !text.empty() && text[0] == '<' &&
           (StartsNoCase(text, "<kuid:") || StartsNoCase(text, "<kuid2:") || StartsNoCase(text, "<null>")) &&
           CountOccurrences(text, "<kuid:") + CountOccurrences(text, "<kuid2:") <= 1;
}

// One of up to nine digits, with an optional '-', then the character after.
bool ReadKUIDPart(const char*& p, const char* end, char after, int32_t& value)
{
    const bool negative = p < end && *p == '-';
    p += negative;
    const char* digits = p;
    int32_t n = 0;
    while (p < end && IsDigit(*p) && p - digits < 9)
        n = n * 10 + (*p++ - '0');
    if (p == digits || p == end || *p != after)
        return false;
    ++p;
    value = negative ? -n : n;
    return true;
}

// The KUID of a text that is exactly one of the forms the writer gives,
// "<kuid:U:C>" or "<kuid2:U:C:V>" with numbers of up to nine digits, read
// without the lenient parse (whose result it is); false for any other text,
// which the lenient parse then takes.
bool ReadWrittenKUID(const char* p, const char* end, KUID& kuid)
{
    bool two;
    if (end - p >= 6 && std::memcmp(p, "<kuid:", 6) == 0) {
        p += 6;
        two = false;
    } else if (end - p >= 7 && std::memcmp(p, "<kuid2:", 7) == 0) {
        p += 7;
        two = true;
    } else {
        return false;
    }
    int32_t user, content, version = 0;
    if (!ReadKUIDPart(p, end, ':', user) || !ReadKUIDPart(p, end, two ? ':' : '>', content) ||
        (two && !ReadKUIDPart(p, end, '>', version)) || p != end)
        return false;
    if (!two)
        kuid = KUID(user, content, user < 0 ? 127 : 0);
    else if (uint32_t(user) > 0x1FFFFFFu)
        kuid = KUID();
    else
        kuid = KUID(user, content, version);
    if (!kuid.IsWellFormed())
        kuid = KUID();
    return true;
}

// Tag names repeat throughout a file; a small table keeps the interned handle
// of each recent name, so that most names skip the global pool's lock. Each
// set holds two names, the newer first, so that two common names sharing a
// set do not push each other out; a short name is kept in the slot as well,
// so that a hit is confirmed without reading the pool's entry.
class NameCache
{
public:
    // Names up to this long are compared in the slot.
    static constexpr uint32_t kInline = 24;

    static uint64_t Seed(uint32_t length) { return 0x9E3779B97F4A7C15ull ^ length; }
    static uint64_t Mix(uint64_t hash, uint64_t word)
    {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 32);
    }

    // Every name handed out is kept by the arena, whose chunks use names
    // uncounted; so are the slots' entries, which stay good all the load.
    // Sized by the text: one of n bytes names at most n/2 names, and zeroing
    // the whole table would be most of the cost of reading a short text.
    NameCache(TDBArena& arena, size_t textBytes) : m_arena(arena), m_sets(SetsFor(textBytes)) {}

    // text holds the name's length bytes and, to kInline at least, zeros after them.
    const Zel::PStringEntry* Get(const char* text, uint32_t length, uint64_t hash)
    {
        Slot* set = &m_slots[(hash & (m_sets - 1)) * kWays];
        if (Holds(set[0], text, length, hash))
            return set[0].entry;
        if (Holds(set[1], text, length, hash))
            return set[1].entry;
        set[1] = set[0];
        Slot& slot = set[0];
        Zel::PString name(text, length);
        slot.entry = name.Entry();
        slot.hash = hash;
        slot.length = length;
        std::memcpy(slot.text, text, kInline);
        m_arena.KeepName(std::move(name));
        return slot.entry;
    }

private:
    static constexpr size_t kMinSets = 64;
    static constexpr size_t kMaxSets = 2048;
    static constexpr size_t kWays = 2;
    // A power of two, from a set for each 16 bytes of text.
    static size_t SetsFor(size_t textBytes)
    {
        size_t sets = kMinSets;
        while (sets < kMaxSets && sets * 16 < textBytes)
            sets *= 2;
        return sets;
    }
    struct Slot
    {
        uint64_t hash = 0;
        uint32_t length = 0;
        char text[kInline] = {};
        const Zel::PStringEntry* entry = nullptr;
    };

    static bool Holds(const Slot& slot, const char* text, uint32_t length, uint64_t hash)
    {
        if (slot.hash != hash || slot.length != length || slot.entry == nullptr)
            return false;
        if (length <= kInline)
            return std::memcmp(slot.text, text, kInline) == 0;
        return Same(slot.entry->Text(), text, length);
    }

    TDBArena& m_arena;
    const size_t m_sets;
    std::unique_ptr<Slot[]> m_slots{new Slot[m_sets * kWays]};
};

// The children of one level while it is read. Every value replaces the
// earlier children of its name (which the new one follows at the end); blocks
// do the same unless duplicates are kept. Without kept duplicates there is at
// most one earlier child; with them a value takes the place of every kept
// block of its name, so that the text written from a level reads back to the
// same level. The names seen are kept in a small
// table so that a level of many children finds its repeats without a scan.
class Level
{
public:
    ~Level() { Clear(); }

    void Clear()
    {
        for (const auto& child : m_children)
            child.chunk->Release();
        Forget();
    }

    void Put(const Zel::PStringEntry* name, BCSChunk* chunk, bool replace)
    {
        if (replace && Seen(name))
            RemoveAll(name);
        m_children.push_back(TDBContainerTag::LoadedChild{name, chunk});
        Note(name);
    }

    void RemoveAll(const Zel::PStringEntry* name)
    {
        for (size_t i = 0; i < m_children.size();) {
            if (m_children[i].name == name) {
                m_children[i].chunk->Release();
                m_children.erase(m_children.begin() + int64_t(i));
            } else {
                ++i;
            }
        }
    }

    void MoveInto(TDBArena& arena, TDBContainerTag* container)
    {
        container->AdoptLoadedChildren(arena, m_children.data(), m_children.size());
        Forget();
    }

private:
    static constexpr size_t kScanLimit = 16;

    void Forget()
    {
        m_children.clear();
        m_bloom = 0;
        if (m_used) {
            std::fill(m_slots.begin(), m_slots.end(), nullptr);
            m_used = 0;
        }
    }

    static uint32_t Hash(const Zel::PStringEntry* entry)
    {
        return uint32_t(((reinterpret_cast<uintptr_t>(entry) >> 4) * 0x9E3779B97F4A7C15ull) >> 32);
    }

    // One bit of 64 for each name put: most names of a level are new to it,
    // and a clear bit says so without the scan.
    static uint64_t Bit(const Zel::PStringEntry* entry) { return uint64_t(1) << (Hash(entry) >> 26); }

    bool Seen(const Zel::PStringEntry* name) const
    {
        if (m_children.size() <= kScanLimit) {
            if ((m_bloom & Bit(name)) == 0)
                return false;
            for (const auto& child : m_children) {
                if (child.name == name)
                    return true;
            }
            return false;
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == name)
                return true;
            if (m_slots[slot] == nullptr)
                return false;
        }
    }

    // The table is filled once a level outgrows a scan, and may hold names
    // that were removed since: a hit is confirmed by Remove's scan.
    void Note(const Zel::PStringEntry* name)
    {
        m_bloom |= Bit(name);
        if (m_children.size() <= kScanLimit)
            return;
        if (m_used == 0 || m_used * 2 + 2 > m_slots.size()) {
            if (m_used * 2 + 2 > m_slots.size())
                m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), nullptr);
            m_used = 0;
            for (const auto& child : m_children)
                Insert(child.name);
            return;
        }
        Insert(name);
    }

    void Insert(const Zel::PStringEntry* entry)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = Hash(entry) & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == entry)
                return;
            if (m_slots[slot] == nullptr) {
                m_slots[slot] = entry;
                ++m_used;
                return;
            }
        }
    }

    std::vector<TDBContainerTag::LoadedChild> m_children;
    std::vector<const Zel::PStringEntry*> m_slots;
    size_t m_used = 0;
    uint64_t m_bloom = 0;
};

class TextReader
{
public:
    TextReader(const char* begin, const char* end, bool keepDuplicateBlocks, TDBArena& arena)
        : m_p(begin), m_end(end), m_keepDuplicateBlocks(keepDuplicateBlocks), m_arena(arena), m_names(arena, size_t(end - begin))
    {
    }

    ~TextReader() { m_arena.ReleaseRefs(int32_t(m_prepaid)); }

    const char* Position() const { return m_p; }

    void ReadTop(TDBContainerTag* container) { ReadLevel(container, 0); }

private:
    Level& LevelAt(uint32_t depth)
    {
        while (m_levels.size() <= depth)
            m_levels.push_back(std::make_unique<Level>());
        return *m_levels[depth];
    }

    void ReadLevel(TDBContainerTag* container, uint32_t depth)
    {
        Level& level = LevelAt(depth);
        while (!m_stopped) {
            const Zel::PStringEntry* name = ReadName();
            if (name == nullptr)
                break;
            ReadValue(level, name, depth);
        }
        level.MoveInto(m_arena, container);
    }

    // The next name, or null at a '}' or the end of the data.
    const Zel::PStringEntry* ReadName()
    {
        m_p = SkipWhite(m_p, m_end);
        if (m_p == m_end || *m_p == '}')
            return nullptr;
        const char* start = m_p;
        m_p = NameEnd(m_p, m_end);
        // Characters past the longest name are read and dropped.
        const uint32_t n = uint32_t(std::min<size_t>(size_t(m_p - start), kMaxNameLength));
        // Lower-cased and hashed eight bytes a step; bytes past the name are zero.
        alignas(8) char text[kMaxNameLength + 8];
        std::memset(text, 0, NameCache::kInline);
        uint64_t hash = NameCache::Seed(n);
        if (n <= 16 && m_end - start >= 16) {
            // Nearly every name: its two words at once, without a loop whose
            // length changes from name to name.
            uint64_t words[2];
            std::memcpy(words, start, 16);
            const uint64_t all = ~uint64_t(0);
            words[0] = LowerWord(words[0] & (n >= 8 ? all : ~(all << (8 * n))));
            words[1] = LowerWord(n <= 8 ? 0 : words[1] & (n == 16 ? all : ~(all << (8 * (n - 8)))));
            std::memcpy(text, words, 16);
            hash = NameCache::Mix(NameCache::Mix(hash, words[0]), words[1]);
            return m_names.Get(text, n, hash);
        }
        for (uint32_t i = 0; i < n; i += 8) {
            const uint32_t take = std::min<uint32_t>(8, n - i);
            uint64_t word = 0;
            if (m_end - (start + i) >= 8) {
                std::memcpy(&word, start + i, 8);
                if (take < 8)
                    word &= ~uint64_t(0) >> (64 - 8 * take);
            } else {
                std::memcpy(&word, start + i, take);
            }
            word = LowerWord(word);
            std::memcpy(text + i, &word, 8);
            hash = NameCache::Mix(hash, word);
        }
        return m_names.Get(text, n, hash);
    }

    void Store(Level& level, const Zel::PStringEntry* name, uint32_t kind, const void* bytes, uint64_t length)
    {
        TakeArenaReference();
        level.Put(name, TDBDataTag::MakeInArena(m_arena, kind, bytes, length), true);
    }

    // Arena references for the chunks, taken ahead in batches so that the count
    // never runs out while chunks are made and dropped.
    void TakeArenaReference()
    {
        if (m_prepaid == 0) {
            m_arena.AddRefs(kPrepaidBatch);
            m_prepaid = kPrepaidBatch;
        }
        --m_prepaid;
    }

    void ReadValue(Level& level, const Zel::PStringEntry* name, uint32_t depth)
    {
        m_p = SkipBlanks(m_p, m_end);
        if (m_p == m_end || *m_p == '}') {
            Store(level, name, BCSKindNull, nullptr, 0);
            return;
        }
        const char first = *m_p;
        if (first == '\r' || first == '\n') {
            const char* q = SkipWhite(m_p, m_end);
            if (q < m_end && *q == '{') {
                m_p = q + 1;
                ReadBlock(level, name, depth);
            } else {
                Store(level, name, BCSKindNull, nullptr, 0);
            }
            return;
        }
        if (first == '{') {
            ++m_p;
            ReadBlock(level, name, depth);
            return;
        }
        if (first == '"') {
            ReadStringValue(level, name);
            return;
        }

        // A number: an optional '-', digits and points, then only blanks to the line end.
        const char* q = m_p;
        const bool negative = *q == '-';
        q += negative;
        const char* digits = q;
        uint32_t dots = 0;
        // Up to nine digits make the int as they are read (longer runs wrap
        // unseen: they take the full scan below).
        uint64_t small = 0;
        while (q < m_end && (IsDigit(*q) || *q == '.')) {
            dots += *q == '.';
            small = small * 10 + uint64_t(*q - '0');
            ++q;
        }
        const size_t count = size_t(q - digits);
        q = SkipBlanks(q, m_end);
        if (q == m_end || *q == '\r' || *q == '\n') {
            if (dots == 0 && count >= 1 && count <= 9) {
                m_p = q;
                const int32_t value = negative ? -int32_t(small) : int32_t(small);
                Store(level, name, BCSKindInt, &value, sizeof value);
                return;
            }
            // The whole number is read, however long.
            const char* number = m_p;
            const uint64_t n = uint64_t(q - m_p);
            m_p = q;
            int64_t whole = 0;
            const auto scanned = dots > 0 ? std::from_chars_result{number, std::errc::invalid_argument}
                                          : std::from_chars(number, number + n, whole);
            if (dots > 0 || scanned.ec == std::errc::result_out_of_range ||
                (scanned.ec == std::errc() && (whole < INT32_MIN || whole > INT32_MAX))) {
                // A point, or a whole number beyond the int range (as a float
                // of 3e9 is written): a float.
                const float value = BCSConvert::ScanFloat(number, n);
                Store(level, name, BCSKindFloat, &value, sizeof value);
            } else {
                // A lone '-' reads as 0.
                const int32_t value = scanned.ec == std::errc() ? int32_t(whole) : 0;
                Store(level, name, BCSKindInt, &value, sizeof value);
            }
            return;
        }
        // A float list: digits, points, commas, minus signs and blanks to the line end.
        const char* lineEnd = m_p;
        bool list = true;
        for (; lineEnd < m_end && *lineEnd != '\r' && *lineEnd != '\n'; ++lineEnd) {
            const char c = *lineEnd;
            if (!IsDigit(c) && c != '.' && c != ',' && c != '-' && c != ' ' && c != '\t') {
                list = false;
                break;
            }
        }
        if (list) {
            // The whole line is the list, however long.
            const char* text = m_p;
            const uint64_t n = uint64_t(lineEnd - m_p);
            m_p = lineEnd;
            if (!BCSConvert::ParseFloatList(text, n, m_floats)) {
                const std::string shown(text, size_t(std::min<uint64_t>(n, kLoggedText - 1)));
                TDBLog::EngineWarning("TagDatabaseFile::ReadFloatArray> failed to parse float array: \"%s\"",
                                      shown.c_str());
                level.RemoveAll(name);
                return;
            }
            // A list without numbers removes the tag, as setting no floats does.
            if (m_floats.empty()) {
                level.RemoveAll(name);
                return;
            }
            Store(level, name, BCSKindFloat, m_floats.data(), m_floats.size() * sizeof(float));
            return;
        }
        ReadStringValue(level, name);
    }

    void ReadString()
    {
        m_text.clear();
        if (*m_p == '"') {
            ++m_p;
            // Runs to the closing quote or the end of the data; each line end
            // (a CR LF or LF CR pair counting as one) becomes CR LF.
            while (m_p < m_end) {
                const char* run = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\r' && *m_p != '\n')
                    ++m_p;
                m_text.append(run, size_t(m_p - run));
                if (m_p == m_end)
                    break;
                const char c = *m_p++;
                if (c == '"')
                    break;
                m_text += "\r\n";
                const char pair = c == '\r' ? '\n' : '\r';
                if (m_p < m_end && *m_p == pair)
                    ++m_p;
            }
            return;
        }
        // Unquoted: to the line end or a '}'; a backslash and 'n' is a line end.
        while (m_p < m_end) {
            const char* run = m_p;
            while (m_p < m_end && *m_p != '\r' && *m_p != '\n' && *m_p != '}' && *m_p != '\\')
                ++m_p;
            m_text.append(run, size_t(m_p - run));
            if (m_p == m_end || *m_p != '\\')
                break;
            ++m_p;
            if (m_p < m_end && *m_p == 'n') {
                m_text += "\r\n";
                ++m_p;
            } else {
                m_text += '\\';
            }
        }
    }

    // A string without line ends or escapes is stored straight from the data.
    bool ReadPlainString(const char*& begin, const char*& end)
    {
        const char* p = m_p;
        if (*p == '"') {
            begin = ++p;
            p = FindAny<'"', '\r', '\n'>(p, m_end);
            if (p == m_end || *p != '"')
                return false;
            end = p;
            m_p = p + 1;
            return true;
        }
        begin = p;
        p = FindAny<'\r', '\n', '}', '\\'>(p, m_end);
        if (p < m_end && *p == '\\')
            return false;
        end = p;
        m_p = p;
        return true;
    }

    void ReadStringValue(Level& level, const Zel::PStringEntry* name)
    {
        const char* begin;
        const char* end;
        if (ReadPlainString(begin, end)) {
            KUID kuid;
            if (begin != end && *begin == '<' && ReadWrittenKUID(begin, end, kuid) && kuid.FitsPacked()) {
                uint8_t block[8];
                kuid.Pack(block);
                Store(level, name, BCSKindKUID, block, sizeof block);
                return;
            }
            if (begin == end || *begin == '<') {
                m_text.assign(begin, size_t(end - begin));
            } else {
                StoreText(level, name, begin, size_t(end - begin));
                return;
            }
        } else {
            ReadString();
        }
        if (m_text.empty()) {
            Store(level, name, BCSKindText, nullptr, 0);
            return;
        }
        if (LooksLikeKUID(m_text)) {
            const KUID kuid = KUID::Parse(m_text.c_str(), false);
            if (kuid.FitsPacked()) {
                uint8_t block[8];
                kuid.Pack(block);
                Store(level, name, BCSKindKUID, block, sizeof block);
                return;
            }
            // A KUID is never changed silently: one the stored form cannot
            // hold stays the text it was.
            TDBLog::Error("TagDatabaseFile::ReadText> %s cannot be held as a KUID; kept as text",
                          m_text.substr(0, kLoggedText - 1).c_str());
        }
        StoreText(level, name, m_text.data(), m_text.size());
    }

    // The characters and their terminator.
    void StoreText(Level& level, const Zel::PStringEntry* name, const char* text, size_t length)
    {
        TakeArenaReference();
        TDBDataTag* tag = TDBDataTag::MakeInArena(m_arena, BCSKindText, nullptr, length + 1);
        char* bytes = reinterpret_cast<char*>(const_cast<uint8_t*>(tag->GetData()));
        std::memcpy(bytes, text, length);
        bytes[length] = '\0';
        level.Put(name, tag, true);
    }

    void ReadBlock(Level& level, const Zel::PStringEntry* name, uint32_t depth)
    {
        if (depth + 1 > TagDatabaseFile::kMaxTextDepth) {
            TDBLog::Error("TagDatabaseFile::ReadText> blocks nested deeper than %u; the rest of the text is ignored",
                          TagDatabaseFile::kMaxTextDepth);
            m_stopped = true;
            m_p = m_end;
            return;
        }
        TakeArenaReference();
        TDBContainerTag* child = TDBContainerTag::MakeInArena(m_arena);
        ReadLevel(child, depth + 1);
        // The block's '}', or nothing when the data ended first.
        const char* q = m_p;
        q = SkipWhite(q, m_end);
        if (q < m_end && *q == '}')
            m_p = q + 1;
        level.Put(name, child, !m_keepDuplicateBlocks);
    }

    const char* m_p;
    const char* m_end;
    bool m_keepDuplicateBlocks;
    TDBArena& m_arena;
    bool m_stopped = false;
    NameCache m_names;
    std::string m_text;
    std::vector<float> m_floats;
    std::vector<std::unique_ptr<Level>> m_levels;
    static constexpr uint32_t kPrepaidBatch = 4096;
    uint32_t m_prepaid = 0;
};

// The writer's output: grown by doubling, never filled before it is written.
class OutText
{
public:
    // Room for n more characters, counted as written.
    char* Extend(size_t n)
    {
        if (m_capacity - m_size < n)
            Grow(n);
        char* p = m_data.get() + m_size;
        m_size += n;
        return p;
    }
    // Room for n characters, not counted until Advance: writers may store
    // past what they keep.
    char* Room(size_t n)
    {
        if (m_capacity - m_size < n)
            Grow(n);
        return m_data.get() + m_size;
    }
    void Advance(size_t n) { m_size += n; }
    void Append(const char* text, size_t n) { std::memcpy(Extend(n), text, n); }
    template <size_t N>
    void operator+=(const char (&text)[N])
    {
        Append(text, N - 1);
    }
    void operator+=(char c) { *Extend(1) = c; }
    const char* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    void Clear() { m_size = 0; }

private:
    void Grow(size_t n)
    {
        size_t capacity = m_capacity < 4096 ? 4096 : m_capacity * 2;
        while (capacity - m_size < n)
            capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class TextWriter
{
public:
    // To the stream, in pieces of kWriteChunk; without one, all into text.
    TextWriter(std::string* text, CXStream* stream) : m_text(text), m_stream(stream) {}

    void WriteRoot(BCSChunk* root)
    {
        m_out += "\xEF\xBB\xBF\r\n";
        WriteBlock(root, 0);
        Flush();
    }

private:
    void Flush()
    {
        if (m_stream && !m_out.Empty()) {
            m_stream->Write(m_out.Data(), m_out.Size());
            m_out.Clear();
        } else if (m_text) {
            m_text->assign(m_out.Data(), m_out.Size());
        }
    }

    // n spaces at out, which has room for n rounded up to 16 and at least
    // kBlankRoom: indents and padding are short, so a few wide stores beat a
    // call, and up to kBlankRoom they are always the same three.
    static constexpr size_t kBlankRoom = 48;
    static void Blanks(char* out, size_t n)
    {
#ifdef __SSE2__
        const __m128i spaces = _mm_set1_epi8(' ');
        if (n <= kBlankRoom) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), spaces);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), spaces);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), spaces);
            return;
        }
        for (size_t i = 0; i < n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), spaces);
#else
        std::memset(out, ' ', n);
#endif
    }

    void Indent(uint32_t level)
    {
        const size_t n = size_t(level) * 2;
        Blanks(m_out.Room(n + kBlankRoom + 16), n);
        m_out.Advance(n);
    }

    void WriteBlock(BCSChunk* container, uint32_t level)
    {
        // In-memory containers are walked in place; others list their children.
        // The exact type is asked first, which is cheaper than the cast.
        TDBContainerTag* tag = typeid(*container) == typeid(TDBContainerTag)
                                   ? static_cast<TDBContainerTag*>(container)
                                   : dynamic_cast<TDBContainerTag*>(container);
        // The blank line before a block follows a tag actually written, so a
        // tag left out does not leave one that the next save drops.
        size_t written = 0;
        if (tag) {
            const uint32_t count = tag->GetCount();
            NameClashes clashes(count, [&](uint32_t i) -> const Zel::PString& { return tag->NameAt(i); });
            for (uint32_t i = 0; i < count; ++i) {
                if (!clashes.LeftOut(i))
                    written += WriteChild(tag->NameAt(i), tag->ChunkAt(i), written, level);
            }
            return;
        }
        std::vector<Zel::PString> names;
        std::vector<BCSChunkPtr> chunks;
        container->GetChildren(&names, &chunks);
        NameClashes clashes(uint32_t(chunks.size()), [&](uint32_t i) -> const Zel::PString& { return names[i]; });
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (!clashes.LeftOut(uint32_t(i)))
                written += WriteChild(names[i], chunks[i].Get(), written, level);
        }
    }

    // Names are written lower-cased, with blanks, controls and bytes from 0x80
    // on as '_', so two names of a level can be written alike; the reader would
    // then take the later for a repeat of the earlier and drop one of them.
    // The later of such a pair is left out, with a line saying so. Repeats of
    // one name (blocks read with their duplicates kept) are not a clash.
    class NameClashes
    {
    public:
        template <typename NameAt>
        NameClashes(uint32_t count, NameAt nameAt)
        {
            bool changed = false;
            for (uint32_t i = 0; i < count && !changed; ++i)
                changed = Changes(nameAt(i));
            if (!changed)
                return;
            m_leftOut.assign(count, false);
            std::unordered_map<std::string, const Zel::PStringEntry*> seen;
            for (uint32_t i = 0; i < count; ++i) {
                const Zel::PString& name = nameAt(i);
                const auto [at, added] = seen.emplace(Formed(name), name.Entry());
                if (added || at->second == name.Entry())
                    continue;
                m_leftOut[i] = true;
                const std::string shown(name.TextOrEmpty(), std::min<size_t>(name.Length(), kLoggedText - 1));
                TDBLog::Error("TagDatabaseFile::WriteText> '%s' left out: the text form cannot hold a name written "
                              "as an earlier tag's ('%s')",
                              shown.c_str(), at->first.c_str());
            }
        }

        bool LeftOut(uint32_t i) const { return !m_leftOut.empty() && m_leftOut[i]; }

    private:
        static bool Changes(const Zel::PString& name)
        {
#ifdef __SSE2__
            if (ShortName(name)) {
                const __m128i bytes = NameLoad16(name);
                const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(NameBytes16(bytes), bytes)));
                return (~same & NameMask(name)) != 0;
            }
#endif
            const char* text = name.TextOrEmpty();
            const uint32_t length = name.Length();
            uint32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Eight bytes a step where the name's block holds them, as
            // AppendName writes them: a word it would change is a change.
            const uint32_t readable = name.IsNull() ? 0 : name.Entry()->capacity;
            uint64_t changed = 0;
            for (; i < length && i + 8 <= readable; i += 8) {
                uint64_t word;
                std::memcpy(&word, text + i, 8);
                uint64_t difference = NameWord(word) ^ word;
                if (length - i < 8)
                    difference &= (uint64_t(1) << (8 * (length - i))) - 1;
                changed |= difference;
            }
            if (changed != 0)
                return true;
#endif
            for (; i < length; ++i) {
                const signed char c = static_cast<signed char>(text[i]);
                if (c <= 32 || (c >= 'A' && c <= 'Z'))
                    return true;
            }
            return false;
        }

        // As AppendName writes it.
        static std::string Formed(const Zel::PString& name)
        {
            std::string out(name.TextOrEmpty(), std::min<uint32_t>(name.Length(), 1024));
            for (char& c : out)
                c = static_cast<signed char>(c) <= 32 ? '_' : Lower(c);
            return out;
        }

        std::vector<bool> m_leftOut;
    };

    // A value's kind and bytes, asked of the chunk once.
    struct Value
    {
        uint32_t kind;
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };

    // True when the tag was written; written counts the tags before it.
    bool WriteChild(const Zel::PString& name, BCSChunk* chunk, size_t written, uint32_t level)
    {
        Value value{BCSKindNull};
        // A loaded or built value is read in place, without three calls; the
        // types' identities are compared before their names.
        const std::type_info& type = typeid(*chunk);
        if (&type == &typeid(TDBDataTag) || (&type != &typeid(TDBContainerTag) && type == typeid(TDBDataTag))) {
            const auto* tag = static_cast<const TDBDataTag*>(chunk);
            value = Value{tag->Kind(), tag->Bytes(), tag->Length()};
        } else if (&type == &typeid(TDBContainerTag)) {
            value.kind = BCSKindSoup;
        } else {
            value.kind = chunk->GetKind();
            if (value.kind != BCSKindSoup) {
                value.data = chunk->GetData();
                value.size = chunk->GetDataSize();
            }
        }
        const bool soup = value.kind == BCSKindSoup;
        if (!Writable(name, value))
            return false;
        if (soup && written > 0) {
            Indent(level);
            m_out += "\r\n";
        }
        WriteTag(name, chunk, value, level);
        m_out += "\r\n";
        if (m_stream && m_out.Size() >= kWriteChunk)
            Flush();
        return true;
    }

    // The conversion's text of each float ("%f" without trailing zeros), or,
    // where six decimals lose the value (1e-7 would read back as 0), the
    // shortest fixed text that reads back as it; straight into the output.
    void AppendFloats(const uint8_t* data, uint64_t size)
    {
        if (size % 4 != 0) {
            m_value.clear();
            BCSConverter_FloatText::AppendText(data, size, m_value);
            AppendText(m_value.data(), m_value.size(), false);
            return;
        }
        for (uint64_t i = 0; i < size; i += 4) {
            float value;
            std::memcpy(&value, data + i, 4);
            char* out = m_out.Room(BCSConverter_FloatText::kMaxText + 1);
            size_t n = 0;
            if (i > 0)
                out[n++] = ',';
            // A lone zero's sign has no text: "-0" reads back as the whole
            // number 0, which writes "0", so the second writing would differ.
            if (size == 4 && value == 0.0f)
                value = 0.0f;
            bool readsBack = true;
            // From 32 on, six decimals are off by at most 5e-7, less than half
            // the gap to either neighbouring float: the text reads back as it.
            const bool small = std::fabs(value) < 32.0f;
            const size_t length = BCSConverter_FloatText::FormatOne(value, out + n, small ? &readsBack : nullptr);
            if (!readsBack) {
                char exact[64];
                const auto written = std::to_chars(exact, exact + sizeof exact, value, std::chars_format::fixed);
                if (written.ec == std::errc()) {
                    std::memcpy(out + n, exact, size_t(written.ptr - exact));
                    m_out.Advance(n + size_t(written.ptr - exact));
                    continue;
                }
            }
            m_out.Advance(n + length);
        }
    }

    // What the reader would read back as something else is left out, with a
    // line saying why: the text form has no way to spell it.
    static bool Writable(const Zel::PString& name, const Value& value)
    {
        const char* text = name.TextOrEmpty();
        const uint32_t length = name.Length();
        const char* why = nullptr;
        if (length == 0)
            why = "an empty name";
        else if (length > kMaxNameLength)
            why = "a name longer than 511 bytes";
        else if (HasBrace(name))
            why = "a '}' in a name";
        else if (text[0] == '{')
            why = "a name beginning with '{'";
        else
            why = ValueRefusal(value);
        if (why == nullptr)
            return true;
        const std::string shown(text, std::min<size_t>(length, kLoggedText - 1));
        TDBLog::Error("TagDatabaseFile::WriteText> '%s' left out: the text form cannot hold %s", shown.c_str(), why);
        return false;
    }

    // Names are short: looked through in place rather than by a call, eight
    // bytes a step where the name's block holds them.
    static bool HasBrace(const Zel::PString& name)
    {
#ifdef __SSE2__
        if (ShortName(name))
            return (MatchBits16<'}'>(NameLoad16(name)) & NameMask(name)) != 0;
#endif
        const char* text = name.TextOrEmpty();
        const uint32_t length = name.Length();
        uint32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        const uint32_t readable = name.IsNull() ? 0 : name.Entry()->capacity;
        for (; i < length && i + 8 <= readable; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            const uint64_t x = word ^ ('}' * kOnes);
            // The lowest '}' is always marked; bytes above a '}' may be too,
            // so the marks within the name tell exactly.
            uint64_t marks = (x - kOnes) & ~x & (0x80 * kOnes);
            if (length - i < 8)
                marks &= (uint64_t(1) << (8 * (length - i))) - 1;
            if (marks != 0)
                return true;
        }
#endif
        bool found = false;
        for (; i < length; ++i)
            found |= text[i] == '}';
        return found;
    }

    static const char* ValueRefusal(const Value& value)
    {
        const uint8_t* data = value.data;
        const uint64_t size = value.size;
        switch (value.kind) {
        case BCSKindFloat:
            for (uint64_t i = 0; i + 4 <= size; i += 4) {
                float number;
                std::memcpy(&number, data + i, 4);
                if (!std::isfinite(number))
                    return "an infinite or undefined number";
            }
            return nullptr;
        case BCSKindText: {
            if (size == 0 || data[0] != '<')
                return nullptr;
            const std::string text(reinterpret_cast<const char*>(data),
                                   strnlen(reinterpret_cast<const char*>(data), size_t(size)));
            if (LooksLikeKUID(text) && KUID::Parse(text.c_str(), false).FitsPacked())
                return "a text that reads back as a KUID";
            return nullptr;
        }
        default:
            return nullptr;
        }
    }

    // The indent, the name as MakeTagName forms it and, for a value, the
    // blanks to its column, in one step.
    void AppendName(const Zel::PString& name, uint32_t level, bool value)
    {
        const char* text = name.TextOrEmpty();
        const uint32_t length = std::min<uint32_t>(name.Length(), 1024);
        const size_t indent = size_t(level) * 2;
        const int64_t column = int64_t(kValueColumn) - int64_t(indent) - int64_t(length);
        const size_t padding = !value ? 0 : column >= 1 ? size_t(column) : 1;
        const size_t total = indent + length + padding;
        char* out = m_out.Room(total + kBlankRoom + 16);
        Blanks(out, indent);
        out += indent;
        // Sixteen or eight bytes a step where the name's block holds them
        // (what is written past the name is covered by the padding or left
        // uncounted: the room asked for holds 16 more).
        const uint32_t readable = name.IsNull() ? 0 : name.Entry()->capacity;
        uint32_t i = 0;
#ifdef __SSE2__
        if (ShortName(name)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), NameBytes16(NameLoad16(name)));
            i = length;
        }
#endif
        for (; i < length && i + 8 <= readable; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            word = NameWord(word);
            std::memcpy(out + i, &word, 8);
        }
        for (; i < length; ++i) {
            const signed char c = static_cast<signed char>(text[i]);
            out[i] = c <= 32 ? '_' : Lower(char(c));
        }
        Blanks(out + length, padding);
        m_out.Advance(total);
    }

    void WriteTag(const Zel::PString& name, BCSChunk* chunk, const Value& value, uint32_t level)
    {
        const bool soup = value.kind == BCSKindSoup;
        AppendName(name, level, !soup);
        if (soup) {
            m_out += "\r\n";
            Indent(level);
            m_out += "{\r\n";
            // The reader's own bound: a block at the deepest level it takes
            // is still written.
            if (level + 1 > TagDatabaseFile::kMaxTextDepth) {
                TDBLog::Error("TagDatabaseFile::WriteText> containers nested deeper than %u left out",
                              TagDatabaseFile::kMaxTextDepth);
            } else {
                WriteBlock(chunk, level + 1);
            }
            Indent(level);
            m_out += '}';
            return;
        }
        WriteValue(name, chunk, value);
    }

    void WriteValue(const Zel::PString& name, BCSChunk* chunk, const Value& value)
    {
        const uint32_t kind = value.kind;
        const uint8_t* data = value.data;
        const uint64_t size = value.size;
        m_value.clear();
        switch (kind) {
        case BCSKindNull:
            return;
        case BCSKindText:
            if (size > 0) {
                const char* text = reinterpret_cast<const char*>(data);
                AppendText(text, strnlen(text, size_t(size)), true);
            }
            return;
        case BCSKindInt:
            if (size == 4) {
                // One int, the conversion's "%d", straight into the output.
                int32_t number;
                std::memcpy(&number, data, 4);
                char* out = m_out.Room(12);
                m_out.Advance(size_t(std::to_chars(out, out + 12, number).ptr - out));
                return;
            }
            BCSConverter_IntText::AppendText(data, size, m_value);
            break;
        case BCSKindFloat:
            if (size > 0)
                AppendFloats(data, size);
            return;
        case BCSKindKUID:
            // Straight into the output: a KUID's text never needs quotes.
            if (size == 8)
                m_out.Advance(KUID::UnpackFromBytes(data).FormatText(m_out.Room(48), 48));
            return;
        default: {
            BCSRawDataPtr converted;
            BCSConvert::Convert(kind, BCSRawData::OfChunk(chunk), BCSKindText, converted, name.TextOrEmpty());
            if (converted) {
                const char* text = reinterpret_cast<const char*>(converted->GetBytes());
                m_value.assign(text, strnlen(text, size_t(converted->GetLength())));
            }
            break;
        }
        }
        AppendText(m_value.data(), m_value.size(), kind != BCSKindFloat && kind != BCSKindInt && kind != BCSKindKUID);
    }

    // A value's text, its '"' turned to '\'', quoted where asked or where
    // the bare text would not read back.
    void AppendText(const char* text, size_t length, bool quote)
    {
        if (length == 0)
            return;
        // Per byte: 1 when the bare text would not read back (a '}' would
        // end the block and a backslash begin an escape), 2 for a '"'.
        static constexpr auto kMarks = [] {
            std::array<uint8_t, 256> marks{};
            for (const unsigned char c : {'\t', '\n', '\r', ' ', '}', '\\'})
                marks[c] = 1;
            marks[uint8_t('"')] = 2;
            return marks;
        }();
        uint8_t found = 0;
        size_t i = 0;
#ifdef __SSE2__
        // Sixteen bytes a step, the marks of each class gathered without a
        // branch; the last bytes in one more step of loads that overlap what
        // was looked at (or, below 16 bytes, each other), so that no loop of
        // a byte a round ends each value. Zeros filling a short text's step
        // match no mark.
        uint32_t unsafe = 0;
        uint32_t quotes = 0;
        const auto look = [&](__m128i bytes) {
            unsafe |= MatchBits16<'\t', '\n', '\r', ' ', '}', '\\'>(bytes);
            quotes |= MatchBits16<'"'>(bytes);
        };
        if (length >= 16) {
            for (; length - i >= 16; i += 16)
                look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
            if (i < length)
                look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16)));
            i = length;
        } else if (length >= 8) {
            look(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + length - 8))));
            i = length;
        } else if (length >= 4) {
            int32_t first;
            int32_t last;
            std::memcpy(&first, text, 4);
            std::memcpy(&last, text + length - 4, 4);
            look(_mm_set_epi32(0, 0, last, first));
            i = length;
        }
        found = uint8_t((unsafe != 0 ? 1 : 0) | (quotes != 0 ? 2 : 0));
#endif
        for (; i < length; ++i)
            found |= kMarks[uint8_t(text[i])];
        quote |= (found & 1) != 0;
        char* out = m_out.Extend(length + (quote ? 2 : 0));
        if (quote)
            *out++ = '"';
        std::memcpy(out, text, length);
        if (found & 2)
            std::replace(out, out + length, '"', '\'');
        if (quote)
            out[length] = '"';
    }

    std::string* m_text;
    OutText m_out;
    CXStream* m_stream;
    std::string m_value;
};

// Everything from the stream's position to the end of its data.
std::unique_ptr<char[]> ReadRest(CXStream& stream, uint64_t& length)
{
    const uint32_t flags = stream.GetFlags();
    if ((flags & CXStreamHasSize) && ((flags & CXStreamSizeIsLeft) || (flags & CXStreamHasPosition))) {
        const uint64_t left = stream.GetBytesLeft();
        std::unique_ptr<char[]> data(new char[left > 0 ? left : 1]);
        length = stream.ReadBytes(data.get(), left);
        return data;
    }
    constexpr size_t kChunk = 1 << 16;
    std::string collected;
    for (;;) {
        const size_t at = collected.size();
        collected.resize(at + kChunk);
        const uint64_t got = stream.ReadBytes(collected.data() + at, kChunk);
        collected.resize(at + size_t(got));
        if (got < kChunk)
            break;
    }
    length = collected.size();
    std::unique_ptr<char[]> data(new char[length > 0 ? length : 1]);
    std::memcpy(data.get(), collected.data(), length);
    return data;
}

// The bytes of a memory stream from its position, read where they lie.
const char* MemoryOf(CXStream& stream, uint64_t& length)
{
    const uint8_t* block = nullptr;
    uint64_t size = 0;
    if (auto* fixed = dynamic_cast<CXStreamStaticBuffer*>(&stream)) {
        block = fixed->GetData();
        size = fixed->GetSize();
    } else if (auto* growing = dynamic_cast<CXStreamDynamicBuffer*>(&stream)) {
        block = growing->GetData();
        size = growing->GetSize();
    } else {
        return nullptr;
    }
    const int64_t position = stream.GetPosition();
    if (block == nullptr || position < 0 || uint64_t(position) > size)
        return nullptr;
    length = size - uint64_t(position);
    return reinterpret_cast<const char*>(block) + position;
}

// Reads the text into a new container made in its own arena; returns where reading stopped.
const char* ReadInto(TagContainer& handle, const char* begin, const char* end, bool* utf8, bool keepDuplicateBlocks)
{
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
        if (utf8)
            *utf8 = true;
    }
    // The creator's reference passes to the root container.
    // A loaded tree takes about twice the bytes of its text.
    TDBArena* arena = new TDBArena(size_t(end - begin) * 2 + 256);
    TDBContainerTag* root = TDBContainerTag::MakeInArena(*arena);
    handle = TagContainer(BCSChunkPtr::Adopt(root));
    TextReader reader(begin, end, keepDuplicateBlocks, *arena);
    reader.ReadTop(root);
    return reader.Position();
}

} // namespace

void TagDatabaseFile::ReadTextFromMemory(TagContainer& handle, const char* text, uint64_t length, bool* utf8,
                                         bool keepDuplicateBlocks)
{
    handle.Reset();
    ReadInto(handle, text, text + length, utf8, keepDuplicateBlocks);
}

void TagDatabaseFile::ReadText(TagContainer& handle, CXStream& stream, bool* utf8, bool keepDuplicateBlocks)
{
    handle.Reset();
    if (!stream.IsOpen())
        return;
    const int64_t start = stream.GetPosition();
    uint64_t length = 0;
    std::unique_ptr<char[]> copy;
    const char* data = MemoryOf(stream, length);
    if (data == nullptr) {
        copy = ReadRest(stream, length);
        data = copy.get();
    }
    const char* stop = ReadInto(handle, data, data + length, utf8, keepDuplicateBlocks);
    // The stream is left just after the text that was read (a top-level '}'
    // ends it), where the stream can seek.
    const int64_t consumed = stop - data;
    if (copy == nullptr || (consumed < int64_t(length) && (stream.GetFlags() & CXStreamCanSeek) && start >= 0))
        stream.Seek(start + consumed, 0);
}
void TagDatabaseFile::WriteText(const TagContainer& handle, CXStream& stream)
{
    if (!handle.GetChunk())
        return;
    TextWriter writer(nullptr, &stream);
    writer.WriteRoot(handle.GetChunk());
}

void TagDatabaseFile::WriteTextToString(const TagContainer& handle, std::string& text)
{
    text.clear();
    if (!handle.GetChunk())
        return;
    TextWriter writer(&text, nullptr);
    writer.WriteRoot(handle.GetChunk());
}
