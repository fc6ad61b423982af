/*
 * Grows, edits and splits a byte text held either in the object's inline array or in one heap
 * array that the builder owns. Whether m_data equals m_inline is the only mark of which is in use,
 * and it is tested before an array is freed or handed over. Reserve is the one place that
 * allocates, and it may move the text, so a pointer taken earlier from Text() or Data() does not
 * survive a growth. The factories, concatenations and splits are built from the same append and
 * move steps. The text tag look-up is the only state shared between builders.
 */
#include "text/CXTextBuilder.h"

#include "text/CXString.h"
#include "text/CXStringVector.h"
#include "text/CXUTF8.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace {

bool IsTrimmed(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Whether [p, p + n) overlaps [begin, end) (or touches it at begin).
bool Touches(const void* p, uint64_t n, const void* begin, const void* end)
{
    const auto s = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(begin);
    const auto e = reinterpret_cast<uintptr_t>(end);
    return s + n >= b && s < e;
}

} // namespace

CXTextBuilder::CXTextBuilder(const CXTextBuilder& other) : m_data(m_inline)
{
    AppendBytes(other.m_data, other.m_length);
}

CXTextBuilder::CXTextBuilder(CXTextBuilder&& other) noexcept : m_data(m_inline)
{
    TakeFrom(other);
}

CXTextBuilder& CXTextBuilder::operator=(CXTextBuilder&& other) noexcept
{
    // A self-move would otherwise free the very array it is about to take.
    if (&other == this)
        return *this;
    if (m_data != m_inline)
        delete[] m_data;
    // TakeFrom needs a target in its inline state: it overwrites m_data without freeing it, and
    // for inline text it leaves m_data and m_capacity as they are.
    m_data = m_inline;
    m_capacity = kInlineCapacity;
    m_length = 0;
    TakeFrom(other);
    return *this;
}

// Leaves other empty and inline, so it can be used again and just one builder deletes the heap
// array.
void CXTextBuilder::TakeFrom(CXTextBuilder& other) noexcept
{
    if (other.m_data != other.m_inline) {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        m_length = other.m_length;
        other.m_data = other.m_inline;
        other.m_capacity = kInlineCapacity;
    } else {
        // Inline bytes are part of the other object and cannot be handed over, so they are copied,
        // at most 511 of them.
        std::memcpy(m_inline, other.m_inline, other.m_length);
        m_length = other.m_length;
    }
    other.m_length = 0;
}

CXTextBuilder::~CXTextBuilder()
{
    if (m_data != m_inline)
        delete[] m_data;
}

CXTextBuilder CXTextBuilder::InitFromBytes(const void* bytes, uint64_t n)
{
    CXTextBuilder b;
    b.AppendBytes(bytes, n);
    return b;
}

CXTextBuilder CXTextBuilder::InitFromText(const char* text)
{
    CXTextBuilder b;
    b.AssignText(text);
    return b;
}

namespace {

std::atomic<CXTextBuilder::TextTagLookup> g_textTagLookup{nullptr};

} // namespace

CXTextBuilder CXTextBuilder::InitFromTextTag(const char* tag)
{
    CXTextBuilder b;
    if (!tag)
        return b;
    // The acquire load pairs with the exchange in SetTextTagLookup, so whatever the installing
    // thread wrote before it is visible to the look-up called here.
    const TextTagLookup lookup = g_textTagLookup.load(std::memory_order_acquire);
    if (lookup && lookup(tag, b))
        return b;
    // AssignText starts again from length 0, which drops anything a look-up wrote before it
    // returned false.
    b.AssignText(tag);
    return b;
}

CXTextBuilder::TextTagLookup CXTextBuilder::SetTextTagLookup(TextTagLookup lookup)
{
    return g_textTagLookup.exchange(lookup, std::memory_order_acq_rel);
}

CXTextBuilder CXTextBuilder::InitFromZelString(const Zel::String& string)
{
    CXTextBuilder b;
    if (!string.IsSharedEmpty())
        b.AppendBytes(string.Text(), string.Length());
    return b;
}

CXTextBuilder CXTextBuilder::InitFromCXString(const CXString& string)
{
    CXTextBuilder b;
    b.AppendBytes(string.Text(), string.Length());
    return b;
}

CXTextBuilder CXTextBuilder::InitFromCXStringText(const CXString& string)
{
    CXTextBuilder b;
    b.AssignText(string.Text());
    return b;
}

void CXTextBuilder::Assign(const CXTextBuilder& other)
{
    if (&other == this)
        return;
    // With the length at 0, a growth has no old text to carry over. If the growth fails, the
    // builder stays empty.
    m_length = 0;
    if (!Reserve(other.m_length, 1))
        return;
    std::memcpy(m_data, other.m_data, other.m_length);
    m_length = other.m_length;
}

// False means that no room could be had; the old text is gone by then, so the builder is empty.
bool CXTextBuilder::AssignCXString(const CXString& string)
{
    m_length = 0;
    const uint64_t n = string.Length();
    if (!Reserve(n, 1))
        return false;
    std::memcpy(m_data, string.Text(), n);
    m_length = n;
    return true;
}

void CXTextBuilder::AssignText(const char* text)
{
    m_length = 0;
    if (text)
        AppendBytes(text, std::strlen(text));
}

bool CXTextBuilder::Reserve(uint64_t n, uint64_t extra)
{
    // Refuses a sum that would wrap, before anything has changed.
    if (extra > UINT64_MAX - n)
        return false;
    const uint64_t need = n + extra;
    // Strictly less: a need equal to the capacity grows, so a terminator fits.
    if (need < m_capacity)
        return true;
    // Takes the larger of the need and twice the old capacity, then rounds up to the step. From
    // 512, a need of 600 gives 1024 and then 4096; from 4096, a need of 9000 exceeds 8192 and
    // gives 12288.
    uint64_t capacity = need;
    if (m_capacity != 0 && m_capacity <= (UINT64_MAX >> 1) && 2 * m_capacity > capacity)
        capacity = 2 * m_capacity;
    // The mask works because kGrowthStep is a power of two. The test keeps the addition from
    // wrapping near the top of the range.
    if (capacity <= UINT64_MAX - (kGrowthStep - 1))
        capacity = (capacity + kGrowthStep - 1) & ~(kGrowthStep - 1);
    char* data;
    if (capacity <= kInlineCapacity) {
        data = m_inline;
    } else {
        data = new (std::nothrow) char[capacity];
        if (!data) {
            // m_data still points to the old array, so the builder stays usable and gives up only
            // its text.
            m_length = 0;
            return false;
        }
    }
    if (data != m_data) {
        // Only bytes within the length are carried over, and the old array is freed after the
        // copy.
        std::memcpy(data, m_data, capacity < m_length ? capacity : m_length);
        if (m_data != m_inline)
            delete[] m_data;
    }
    m_data = data;
    m_capacity = data == m_inline ? kInlineCapacity : capacity;
    return true;
}

bool CXTextBuilder::SetLength(uint64_t n)
{
    if (!Reserve(n, 1))
        return false;
    // Spare room may hold bytes of an earlier, longer text, so the part that becomes visible is
    // cleared.
    if (n > m_length)
        std::memset(m_data + m_length, 0, n - m_length);
    m_length = n;
    return true;
}

const char* CXTextBuilder::Text()
{
    // The length is below the capacity, so this write stays inside the array. The NUL is not
    // counted, and the next append writes over it.
    m_data[m_length] = '\0';
    return m_data;
}

CXString CXTextBuilder::ToCXString() const
{
    if (m_length == 0)
        return CXString();
    return CXString::Make(m_data, m_length);
}

// The slow path of AppendBytes, taken when the bytes may not fit or the source is null. It returns
// without appending if the length would overflow or Reserve fails.
void CXTextBuilder::AppendBytesGrowing(const void* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return;
    // Keeps m_length + n + 1 within 64 bits, so the sum given to Reserve cannot wrap.
    if (n > UINT64_MAX - 1 - m_length)
        return;
    const char* source = static_cast<const char*>(bytes);
    // Bytes of this builder's own text stay valid across a growth by offset.
    const bool own = Touches(source, 0, m_data, m_data + m_capacity);
    // A source at m_data + 10 is read from the new m_data + 10 once Reserve has copied the text
    // and freed the old array.
    const uint64_t offset = own ? static_cast<uint64_t>(source - m_data) : 0;
    if (!Reserve(m_length + n, 1))
        return;
    if (own)
        source = m_data + offset;
    std::memmove(m_data + m_length, source, n);
    m_length += n;
}

void CXTextBuilder::AppendCXString(const CXString& string)
{
    AppendBytes(string.Text(), string.Length());
}

// Appending a builder to itself doubles its text: the length is passed by value and the growing
// path follows the moved bytes.
void CXTextBuilder::AppendBuilder(const CXTextBuilder& other)
{
    AppendBytes(other.m_data, other.m_length);
}

bool CXTextBuilder::AppendUTF8(uint32_t codePoint)
{
    char bytes[4];
    const uint32_t n = CXEncodeUTF8Char(codePoint, bytes);
    if (n == 0)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        AppendChar(bytes[i]);
    return true;
}

bool CXTextBuilder::AppendFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool ok = AppendFormatV(format, arguments);
    va_end(arguments);
    return ok;
}

// Formats straight into the spare room and, if the output is cut short, grows and formats again.
// The length moves only after a complete pass, so a partial output never counts as text. Arguments
// must not point into this builder's storage, which is being written.
bool CXTextBuilder::AppendFormatV(const char* format, va_list arguments)
{
    if (!format)
        return false;
    for (;;) {
        // The room is taken whole (not cut to 32 bits), so a large builder
        // cannot turn it negative.
        const uint64_t room = m_capacity - m_length;
        // Formatting uses up a va_list, so each pass works on its own copy.
        va_list copy;
        va_copy(copy, arguments);
        const int r = std::vsnprintf(m_data + m_length, room, format, copy);
        va_end(copy);
        // The C library reports truncation by the needed length; a negative
        // count is an encoding or size error that no growth can mend.
        if (r < 0)
            return false;
        // The result leaves out the NUL, so r equal to room is already a cut output. With 512
        // bytes of room, r = 511 fits, while r = 512 asks Reserve for one byte more than the
        // capacity.
        if (static_cast<uint64_t>(r) < room) {
            m_length += static_cast<uint64_t>(r);
            return true;
        }
        const uint64_t before = m_capacity;
        if (!Reserve(m_length + static_cast<uint64_t>(r), 1) || m_capacity == before)
            return false;
    }
}

bool CXTextBuilder::SetFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool ok = SetFormatV(format, arguments);
    va_end(arguments);
    return ok;
}

bool CXTextBuilder::SetFormatV(const char* format, va_list arguments)
{
    // The old text is given up before formatting, so a failure leaves an empty builder.
    m_length = 0;
    return AppendFormatV(format, arguments);
}

CXTextBuilder CXTextBuilder::ConcatBuilder(const CXTextBuilder& a, const CXTextBuilder& b)
{
    CXTextBuilder r(a);
    r.AppendBuilder(b);
    return r;
}

CXTextBuilder CXTextBuilder::ConcatCXString(const CXTextBuilder& a, const CXString& string)
{
    CXTextBuilder r(a);
    r.AppendCXString(string);
    return r;
}

CXTextBuilder CXTextBuilder::ConcatText(const CXTextBuilder& a, const char* text)
{
    CXTextBuilder r(a);
    r.AppendText(text);
    return r;
}

// On "hello", (1, 3) gives "el", (2, -1) gives "llo" and (-5, 2) gives "he". A start past the
// length fails the test against e, so the bytes read stay within the text.
CXTextBuilder CXTextBuilder::Mid(int32_t start, int32_t end) const
{
    const int64_t length = static_cast<int64_t>(m_length);
    const int64_t e = (end < 0 || end > length) ? length : end;
    CXTextBuilder r;
    if (e > start) {
        const int64_t s = start < 0 ? 0 : start;
        r.AppendBytes(m_data + s, static_cast<uint64_t>(e - s));
    }
    return r;
}

void CXTextBuilder::EraseRange(uint64_t from, uint64_t to)
{
    const uint64_t t = to < m_length ? to : m_length;
    // A start past the end and a reversed range both end here with nothing changed.
    if (from >= t)
        return;
    std::memmove(m_data + from, m_data + t, m_length - t);
    m_length -= t - from;
}

// Splicing "XYZ" over 1 byte at position 2 of "abcdef" sets the length to 8, moves "def" from 3 to
// 5 and writes at 2, giving "abXYZdef". A count past the end is cut to what follows position, and
// count 0 is a plain insertion.
void CXTextBuilder::Splice(uint64_t position, uint64_t count, const void* source, uint64_t n)
{
    if (position > m_length || (!source && n > 0))
        return;
    // Moving the tail or growing would change or free a source inside the text before it was
    // copied.
    if (source && Touches(source, n, m_data, m_data + m_length))
        return;
    const uint64_t room = m_length - position;
    if (count > room)
        count = room;
    const char* s = static_cast<const char*>(source);
    if (n <= count) {
        if (n > 0)
            std::memcpy(m_data + position, s, n);
        if (n < count) {
            // The replacement is shorter, so the tail closes up over the gap; no growth is needed
            // on this path.
            std::memmove(m_data + position + n, m_data + position + count, m_length - position - count);
            m_length = m_length + n - count;
        }
        return;
    }
    const uint64_t oldLength = m_length;
    if (n - count > UINT64_MAX - 1 - oldLength)
        return;
    // This may replace the array, so the moves below read m_data afresh. The tail must move before
    // the source is written, or the new bytes would cover its start.
    if (!SetLength(oldLength - count + n))
        return;
    std::memmove(m_data + position + n, m_data + position + count, oldLength - position - count);
    std::memcpy(m_data + position, s, n);
}

void CXTextBuilder::TrimLeft()
{
    uint64_t i = 0;
    while (i < m_length && IsTrimmed(m_data[i]))
        ++i;
    // The whole leading run goes in one move of the remaining text, not one move for each byte.
    EraseRange(0, i);
}

void CXTextBuilder::TrimRight()
{
    while (m_length > 0 && IsTrimmed(m_data[m_length - 1]))
        --m_length;
}

void CXTextBuilder::ToLowerAscii()
{
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through and the length
    // stays the same.
    for (uint64_t i = 0; i < m_length; ++i) {
        if (m_data[i] >= 'A' && m_data[i] <= 'Z')
            m_data[i] = static_cast<char>(m_data[i] - 'A' + 'a');
    }
}

void CXTextBuilder::ToUpperAscii()
{
    for (uint64_t i = 0; i < m_length; ++i) {
        if (m_data[i] >= 'a' && m_data[i] <= 'z')
            m_data[i] = static_cast<char>(m_data[i] - 'a' + 'A');
    }
}

uint64_t CXTextBuilder::CountChars() const
{
    uint64_t count = 0;
    uint64_t i = 0;
    while (i < m_length) {
        uint32_t codePoint;
        uint32_t used;
        // An undecodable byte advances by 1, so the walk goes on and counts it as one character.
        i += CXDecodeUTF8Char(m_data + i, m_length - i, codePoint, used) ? used : 1;
        ++count;
    }
    return count;
}

uint32_t CXTextBuilder::FirstChar() const
{
    uint32_t codePoint;
    uint32_t used;
    if (!CXDecodeUTF8Char(m_data, m_length, codePoint, used))
        return 0;
    return codePoint;
}

void CXTextBuilder::DropFirstChar()
{
    if (m_length == 0)
        return;
    uint32_t codePoint;
    uint32_t used;
    if (CXDecodeUTF8Char(m_data, m_length, codePoint, used)) {
        EraseRange(0, used);
        return;
    }
    // Starts at 1 so that at least the first byte goes, even if it is a lead byte whose sequence
    // is broken.
    uint64_t i = 1;
    while (i < m_length && !CXUTF8IsLead(static_cast<uint8_t>(m_data[i])))
        ++i;
    EraseRange(0, i);
}

namespace {

// Index of the first occurrence of sep in the text from 'from' up to its first
// NUL, or npos.
uint64_t FindBeforeNul(const char* data, uint64_t length, uint64_t from, std::string_view sep)
{
    const void* nul = std::memchr(data + from, '\0', length - from);
    const uint64_t end = nul ? static_cast<uint64_t>(static_cast<const char*>(nul) - data) : length;
    const std::string_view text(data + from, end - from);
    const size_t i = text.find(sep);
    // The view begins at from, so its index is shifted back to one within the whole text.
    return i == std::string_view::npos ? std::string_view::npos : from + i;
}

} // namespace

// "a/b/c" split at '/' gives head "a" and tail "b/c". The tail takes everything after the
// separator, including bytes beyond a NUL. A code point that cannot be encoded counts as not
// found.
bool CXTextBuilder::SplitAtChar(CXTextBuilder builder, uint32_t codePoint, CXTextBuilder& head, CXTextBuilder& tail)
{
    char sep[4];
    const uint32_t n = CXEncodeUTF8Char(codePoint, sep);
    const uint64_t i = (n == 0 || builder.IsEmpty())
                           ? std::string_view::npos
                           : FindBeforeNul(builder.m_data, builder.m_length, 0, std::string_view(sep, n));
    if (i == std::string_view::npos) {
        head = std::move(builder);
        tail.Clear();
        return false;
    }
    tail.Clear();
    // The tail is copied out first, because shortening and moving the builder gives its storage to
    // head.
    tail.AppendBytes(builder.m_data + i + n, builder.m_length - i - n);
    builder.m_length = i;
    head = std::move(builder);
    return true;
}

// Searches the full length, past NUL bytes, unlike SplitAtChar. Null text acts as "", which gives
// an empty head and the whole text as tail; an empty builder returns false even then.
bool CXTextBuilder::SplitAtText(CXTextBuilder builder, const char* text, CXTextBuilder& head, CXTextBuilder& tail)
{
    const std::string_view sep(text ? text : "");
    const size_t i = builder.IsEmpty() ? std::string_view::npos : builder.View().find(sep);
    if (i == std::string_view::npos) {
        head = std::move(builder);
        tail.Clear();
        return false;
    }
    tail.Clear();
    tail.AppendBytes(builder.m_data + i + sep.size(), builder.m_length - i - sep.size());
    builder.m_length = i;
    head = std::move(builder);
    return true;
}

// Adds to the vector without clearing it. "a,,b," split at ',' gives "a", "" and "b": after the
// last separator pos equals the length and the loop ends. Once no separator is found before the
// next NUL, the whole rest becomes one piece, NUL bytes included.
void CXTextBuilder::SplitAll(CXTextBuilder builder, uint32_t codePoint, CXStringVector& vector)
{
    char sep[4];
    const uint32_t n = CXEncodeUTF8Char(codePoint, sep);
    const char* data = builder.m_data;
    const uint64_t length = builder.m_length;
    // Walks the text by offset rather than re-copying each tail.
    uint64_t pos = 0;
    while (pos < length) {
        const uint64_t i = n == 0 ? std::string_view::npos : FindBeforeNul(data, length, pos, std::string_view(sep, n));
        if (i == std::string_view::npos) {
            vector.PushBack(CXString::Make(data + pos, length - pos));
            return;
        }
        vector.PushBack(CXString::Make(data + pos, i - pos));
        pos = i + n;
    }
}
