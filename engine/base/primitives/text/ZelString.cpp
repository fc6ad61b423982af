/*
 * Implements a copy-on-write string whose handle points into a counted block: the count sits one
 * word before it, capacity and length at it, and the text after them. Copies share the block; a
 * change first goes through Reserve or ReplaceText, which keep the block only if it is large
 * enough and its count is exactly 1, and otherwise make a new one. The default empty string points
 * to a static block of capacity 0, and that zero is what tells the counting code to leave it
 * alone. Release drops the block without resetting the handle, so its callers store a new one
 * straight after. Two free functions at the end search raw text without regard to ASCII case.
 */
#include "text/ZelString.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "alloc/Alloc.h"
#include "text/FormattedText.h"
#include "text/ZelPString.h"
#include "text/ZelStringArena.h"
#include "text/ZelWideText.h"

namespace Zel {

namespace {

// The shared empty representation: count 1, capacity 0, length 0, "".
// Read-only, so a stray write faults at once instead of spreading.
alignas(8) const uint32_t g_emptyRep[4] = {1, 0, 0, 0};

// Keeps capacity + 12 and the allocator's request within 32 bits.
constexpr uint64_t MaxLength = 0xFFFFFE00u;

// The handle points at the capacity, so the count is the word before it.
std::atomic_ref<int32_t> CountOf(uint32_t* handle)
{
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(handle - 1));
}

// Takes 64 bits so that callers can pass a sum of two lengths that would wrap in 32.
uint32_t CheckedLength(uint64_t length)
{
    if (length > MaxLength) {
        std::fputs("Zel::String::Reserve> text too long\n", stderr);
        throw std::bad_alloc();
    }
    return static_cast<uint32_t>(length);
}

// A private block with count 1 and an empty text; returns its handle.
uint32_t* NewRep(uint32_t capacity)
{
    // Capacity 0 marks the shared empty block; a real block with it would never be counted or
    // freed.
    if (capacity == 0)
        capacity = 4;
    // The 12 bytes are the count, capacity and length words. Exactly capacity bytes remain for the
    // text, so the terminator has to fit within them.
    uint32_t* words = static_cast<uint32_t*>(Alloc::New(capacity + 12u));
    words[0] = 1;
    words[1] = capacity;
    words[2] = 0;
    reinterpret_cast<char*>(words + 3)[0] = '\0';
    return words + 1;
}

// Compares as unsigned bytes, so those from 0x80 up sort after ASCII. Letters are folded to lower
// case, which puts '_' (95) before 'A' (folded to 97).
int AsciiCaseCompare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Zero is excluded because strchr would find it at the terminator of any set.
bool IsIn(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Wide text converted into a local buffer when small, else an allocator block.
class NarrowBuffer
{
public:
    // The length stays -1 when the text is too large to convert, so callers see that just like a
    // failed conversion.
    NarrowBuffer(const char16_t* text, uint32_t units) : m_text(m_local), m_length(-1)
    {
        const uint64_t bound = WideText::NarrowBound(units);
        if (bound > MaxLength)
            return;
        if (bound > sizeof m_local)
            m_text = static_cast<char*>(Alloc::New(static_cast<uint32_t>(bound)));
        m_length = WideText::ToNarrow(text, units, m_text, bound);
    }
    ~NarrowBuffer()
    {
        if (m_text != m_local)
            Alloc::Delete(m_text);
    }
    // A copy would hold a pointer into the other object's local array, or free the same block
    // twice.
    NarrowBuffer(const NarrowBuffer&) = delete;
    NarrowBuffer& operator=(const NarrowBuffer&) = delete;

    const char* Text() const { return m_text; }
    int64_t Length() const { return m_length; }

private:
    char* m_text;
    int64_t m_length;
    char m_local[4096];
};

} // namespace

// The const is cast away just to fit the handle type. Writers do not reach this block, because
// they treat capacity 0 as not writable and allocate.
uint32_t* String::EmptyRep() noexcept
{
    return const_cast<uint32_t*>(&g_emptyRep[1]);
}

String::String() noexcept
{
    m_handle = EmptyRep();
}

// Relaxed order is enough: other already holds a reference, so the block cannot go away meanwhile.
String::String(const String& other) noexcept
{
    m_handle = other.m_handle;
    if (m_handle[0] != 0)
        CountOf(m_handle).fetch_add(1, std::memory_order_relaxed);
}

String::String(String&& other) noexcept
{
    m_handle = other.m_handle;
    other.m_handle = EmptyRep();
}

String::String(const char* text)
{
    InitFromTextN(text, -1);
}

String::String(const char* text, int32_t length)
{
    InitFromTextN(text, length);
}

// Copies the bytes out, so the new string holds no reference to the pool entry.
String::String(const PString& string)
{
    if (string.IsNull()) {
        m_handle = EmptyRep();
        return;
    }
    m_handle = NewRep(CapacityFor(CheckedLength(string.Length())));
    m_handle[1] = PStringPool::CopyText(string.Entry(), MutableText(), m_handle[0]);
}

String::String(const char16_t* wide)
{
    // Set first, because AssignWide releases whatever the handle holds.
    m_handle = EmptyRep();
    AssignWide(wide, -1);
}

String::~String()
{
    Release();
}

// Writes the handle without releasing an old one, so it is meant for a string that holds nothing
// yet. A negative length means measure; a non-null text of length 0 gets a block of its own.
void String::InitFromTextN(const char* text, int32_t length)
{
    if (!text) {
        m_handle = EmptyRep();
        return;
    }
    const uint32_t n = CheckedLength(length < 0 ? std::strlen(text) : static_cast<uint32_t>(length));
    m_handle = NewRep(CapacityFor(n));
    std::memcpy(MutableText(), text, n);
    MutableText()[n] = '\0';
    m_handle[1] = n;
}

void String::InitFilled(uint32_t n, char c)
{
    if (n == 0) {
        m_handle = EmptyRep();
        return;
    }
    m_handle = NewRep(CapacityFor(CheckedLength(n)));
    std::memset(MutableText(), c, n);
    MutableText()[n] = '\0';
    m_handle[1] = n;
}

String String::Filled(uint32_t n, char c)
{
    String s;
    s.Release();
    s.InitFilled(n, c);
    return s;
}

// A conversion that fails or yields nothing leaves the result empty.
String String::FromWideString(const char16_t* text, uint32_t length)
{
    String s;
    if (!text || length == 0)
        return s;
    const NarrowBuffer narrow(text, length);
    if (narrow.Length() > 0)
        s.ReplaceText(narrow.Text(), static_cast<uint32_t>(narrow.Length()));
    return s;
}

// The old count decides. 1 was the last reference to an allocator block, which starts one word
// before the handle; ArenaMark | 1 was the last to an arena block, which goes back to the arena;
// otherwise someone still uses it.
void String::Release() noexcept
{
    if (m_handle[0] == 0)
        return;
    const int32_t before = CountOf(m_handle).fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
        Alloc::Delete(m_handle - 1);
    else if (before == int32_t(ArenaMark | 1u))
        StringArena::ReleaseRep(m_handle);
}

// Masks out ArenaMark, so arena blocks report their plain number of references. The shared empty
// block reports 1.
int32_t String::RefCount() const
{
    if (m_handle[0] == 0)
        return 1;
    return CountOf(m_handle).load(std::memory_order_acquire) & ~int32_t(ArenaMark);
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        Release();
        m_handle = other.m_handle;
        other.m_handle = EmptyRep();
    }
    return *this;
}

// Adds the new reference before dropping the old one; the other way round, assigning a string to
// itself could free the block it is about to keep.
void String::Assign(const String& other)
{
    uint32_t* handle = other.m_handle;
    if (handle[0] != 0)
        CountOf(handle).fetch_add(1, std::memory_order_relaxed);
    Release();
    m_handle = handle;
}

// Text may overlap the current content: in place it is handled by memmove, otherwise by filling
// the new block first.
void String::ReplaceText(const char* text, uint32_t length)
{
    const uint32_t need = CapacityFor(CheckedLength(length));
    // An arena block carries ArenaMark in its count and so does not compare equal to 1; its text
    // goes to a new allocator block instead.
    if (m_handle[0] != 0 && m_handle[0] >= need && CountOf(m_handle).load(std::memory_order_acquire) == 1) {
        std::memmove(MutableText(), text, length);
    } else {
        // Filled before the old block goes, so text may point into it.
        uint32_t* handle = NewRep(need);
        std::memcpy(reinterpret_cast<char*>(handle + 2), text, length);
        Release();
        m_handle = handle;
    }
    MutableText()[length] = '\0';
    m_handle[1] = length;
}

void String::AssignText(const char* text)
{
    if (!text) {
        Clear();
        return;
    }
    ReplaceText(text, static_cast<uint32_t>(CheckedLength(std::strlen(text))));
}

// The first length that is not negative wins: (-1, 5) takes 5 bytes, and (-1, -1) measures the
// text.
void String::AssignTextN(const char* text, int32_t length, int32_t length2)
{
    if (!text) {
        Clear();
        return;
    }
    const uint64_t n = length >= 0 ? uint64_t(length) : (length2 >= 0 ? uint64_t(length2) : std::strlen(text));
    ReplaceText(text, CheckedLength(n));
}

void String::AssignTextMax(const char* text, uint32_t maxChars)
{
    if (!text)
        text = "";
    ReplaceText(text, CheckedLength(strnlen(text, maxChars)));
}

void String::AssignPString(const PString& string)
{
    if (string.IsNull())
        ReplaceText("", 0);
    else
        ReplaceText(string.Text(), string.Length());
}

// False means the conversion failed, and the string is then empty. Null or zero-length input
// clears it and counts as success.
bool String::AssignWide(const char16_t* text, int32_t length)
{
    if (!text) {
        Clear();
        return true;
    }
    const uint32_t units = length < 0 ? WideText::Measure(text) : static_cast<uint32_t>(length);
    if (units == 0) {
        Clear();
        return true;
    }
    const NarrowBuffer narrow(text, units);
    if (narrow.Length() < 0) {
        Clear();
        return false;
    }
    ReplaceText(narrow.Text(), static_cast<uint32_t>(narrow.Length()));
    return true;
}

void String::Clear()
{
    Release();
    m_handle = EmptyRep();
}

// On return the block is private and at least this large. With keep the text survives and the
// capacity does not shrink; without it the text is empty if a new block was needed and unchanged
// if the old one served.
void String::Reserve(uint32_t capacity, bool keep)
{
    const uint32_t oldCapacity = m_handle[0];
    if (oldCapacity != 0 && oldCapacity >= capacity && CountOf(m_handle).load(std::memory_order_acquire) == 1)
        return;
    const uint32_t newCapacity = keep && oldCapacity > capacity ? oldCapacity : capacity;
    uint32_t* handle = NewRep(newCapacity);
    if (keep) {
        // The extra byte is the terminator. For the shared empty string it is the only byte
        // copied, into a block of at least 4.
        std::memcpy(reinterpret_cast<char*>(handle + 2), Text(), Length() + 1);
        handle[1] = Length();
    }
    Release();
    m_handle = handle;
}

// Bytes between the old and the new length are not written here; a caller that lengthens the text
// has to fill them.
void String::SetLength(uint32_t length)
{
    Reserve(CapacityFor(CheckedLength(length)), true);
    m_handle[1] = length;
    MutableText()[length] = '\0';
}

void String::Insert(uint32_t pos, const char* text)
{
    if (!text || !*text || pos > Length())
        return;
    std::string copy;
    // Text from inside this string is copied out first, because Reserve may free its block and the
    // memmove below would shift it.
    if (text >= Text() && text < Text() + Capacity()) {
        copy.assign(text);
        text = copy.c_str();
    }
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    const uint32_t length = Length();
    const uint32_t newLength = CheckedLength(uint64_t(length) + n);
    Reserve(CapacityFor(newLength), true);
    char* t = MutableText();
    // Shifts the tail and its terminator up by n, using memmove because the two ranges overlap
    // when the tail is longer than n.
    std::memmove(t + pos + n, t + pos, length - pos + 1);
    std::memcpy(t + pos, text, n);
    m_handle[1] = newLength;
}

void String::InsertFill(uint32_t pos, uint32_t n, char c)
{
    if (n == 0 || pos > Length())
        return;
    const uint32_t length = Length();
    const uint32_t newLength = CheckedLength(uint64_t(length) + n);
    Reserve(CapacityFor(newLength), true);
    char* t = MutableText();
    std::memmove(t + pos + n, t + pos, length - pos + 1);
    std::memset(t + pos, c, n);
    m_handle[1] = newLength;
}

// Insert measures the text, so an embedded zero byte in string ends what is appended.
void String::AppendPString(const PString& string)
{
    Insert(Length(), string.Text());
}

int32_t String::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t n = AppendFormatV(format, args);
    va_end(args);
    return n;
}

int32_t String::AppendFormatV(const char* format, va_list args)
{
    // Formatted in full before Reserve, so arguments may point into this string. The result is the
    // number of bytes added, not the new length.
    const FormattedText text(format, args);
    if (text.Length() == 0)
        return 0;
    const uint32_t length = Length();
    const uint32_t newLength = CheckedLength(uint64_t(length) + text.Length());
    Reserve(CapacityFor(newLength), true);
    std::memcpy(MutableText() + length, text.Text(), text.Length() + 1);
    m_handle[1] = newLength;
    return static_cast<int32_t>(text.Length());
}

int32_t String::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t n = FormatV(format, args);
    va_end(args);
    return n;
}

// Empty output goes back to the shared empty block; otherwise the text is already complete before
// the old block is replaced.
int32_t String::FormatV(const char* format, va_list args)
{
    const FormattedText text(format, args);
    if (text.Length() == 0)
        Clear();
    else
        ReplaceText(text.Text(), text.Length());
    return static_cast<int32_t>(text.Length());
}

void String::Erase(uint32_t pos, uint32_t count)
{
    const uint32_t length = Length();
    if (count == 0 || pos >= length)
        return;
    const uint32_t cut = count < length - pos ? count : length - pos;
    // The shorter text needs no more room, so this allocates when the block is shared, to keep the
    // other holders' text unchanged.
    Reserve(CapacityFor(length - cut), true);
    char* t = MutableText();
    std::memmove(t + pos, t + pos + cut, length - pos - cut + 1);
    m_handle[1] = length - cut;
}

void String::Truncate(uint32_t length)
{
    if (length >= Length())
        return;
    Reserve(CapacityFor(length), true);
    MutableText()[length] = '\0';
    m_handle[1] = length;
}

void String::RemoveChars(const char* set)
{
    // The shared empty string leaves early, since the lines below write to the block.
    if (!set || !*set || IsSharedEmpty())
        return;
    // Comes before the pointer is taken, because it may move the text to a new block.
    Reserve(CapacityFor(Length()), true);
    char* t = MutableText();
    const uint32_t length = Length();
    uint32_t kept = 0;
    // kept never runs ahead of i, so compacting in place does not overwrite a byte that is still
    // to be read.
    for (uint32_t i = 0; i < length; ++i)
        if (!IsIn(t[i], set))
            t[kept++] = t[i];
    t[kept] = '\0';
    m_handle[1] = kept;
}

// Skips leading delimiters, takes the run up to the next one and erases both, leaving that next
// delimiter. ",,ab,c" split at "," gives start 2 and i 4, so it returns "ab" and keeps ",c"; the
// next call returns "c". A text of nothing but delimiters gives an empty token and is used up.
String String::TakeToken(const char* delimiters)
{
    if (IsSharedEmpty())
        return String();
    if (!delimiters)
        delimiters = "";
    const char* t = Text();
    const uint32_t length = Length();
    uint32_t i = 0;
    while (i < length && IsIn(t[i], delimiters))
        ++i;
    const uint32_t start = i;
    while (i < length && !IsIn(t[i], delimiters))
        ++i;
    // Built before Erase, because t points into the block that Erase changes.
    String token = i > start ? String(t + start, static_cast<int32_t>(i - start)) : String();
    Erase(0, i);
    return token;
}

// The result first shares this string's block; Insert then sees a count above 1 and moves it to
// its own, so this string stays as it was.
String String::ConcatString(const String& other) const
{
    String result(*this);
    result.Insert(result.Length(), other.Text());
    return result;
}

String String::ConcatText(const char* text) const
{
    String result(*this);
    result.Insert(result.Length(), text);
    return result;
}

// An offset equal to the length is accepted and starts at the terminator. The result counts from
// the start of the text.
uint32_t String::FindChar(char c, uint32_t offset) const
{
    if (IsSharedEmpty() || offset > Length())
        return NotFound;
    const char* p = std::strchr(Text() + offset, c);
    return p ? static_cast<uint32_t>(p - Text()) : NotFound;
}

uint32_t String::FindText(const char* text, uint32_t offset) const
{
    if (!text || IsSharedEmpty() || offset > Length())
        return NotFound;
    const char* p = std::strstr(Text() + offset, text);
    return p ? static_cast<uint32_t>(p - Text()) : NotFound;
}

// Returns the bytes actually copied, so a cut text reports the shorter number: length 10 with size
// 4 gives 3. With size 1 just the terminator is written.
int32_t String::CopyTo(char* buffer, uint32_t size) const
{
    if (size == 0 || !buffer)
        return -1;
    const uint32_t n = Length() < size - 1 ? Length() : size - 1;
    std::memcpy(buffer, Text(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int32_t String::CompareOrdered(const char* other, bool otherSharedEmpty, bool noCase, bool isSigned) const
{
    if (IsSharedEmpty()) {
        const bool equal = otherSharedEmpty || !other;
        if (isSigned)
            return equal ? 0 : -1;
        return equal ? Equal : Less;
    }
    if (otherSharedEmpty || !other)
        return Greater; // 2 in both families
    // Both comparisons end at the first zero byte. Only the sign of r is used below, as strcmp
    // promises nothing about its size.
    const int r = noCase ? AsciiCaseCompare(Text(), other) : std::strcmp(Text(), other);
    if (isSigned)
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    return r < 0 ? Less : (r == 0 ? Equal : Greater);
}

int32_t String::Compare(const String& other) const
{
    return CompareOrdered(other.Text(), other.IsSharedEmpty(), false, false);
}

int32_t String::CompareText(const char* text) const
{
    return CompareOrdered(text, false, false, false);
}

int32_t String::CompareNoCase(const String& other) const
{
    return CompareOrdered(other.Text(), other.IsSharedEmpty(), true, false);
}

int32_t String::CompareTextNoCase(const char* text) const
{
    return CompareOrdered(text, false, true, false);
}

int32_t String::CompareSigned(const String& other) const
{
    return CompareOrdered(other.Text(), other.IsSharedEmpty(), false, true);
}

int32_t String::CompareTextSigned(const char* text) const
{
    return CompareOrdered(text, false, false, true);
}

int32_t String::CompareTextNoCaseSigned(const char* text) const
{
    return CompareOrdered(text, false, true, true);
}

} // namespace Zel

// Works by length, so the buffer needs no terminator.
uint32_t CXFindTextNoCase(const char* buffer, uint32_t length, uint32_t offset, const char* pattern)
{
    if (!buffer)
        return Zel::String::NotFound;
    if (!pattern || !*pattern)
        return offset;
    const uint32_t n = static_cast<uint32_t>(std::strlen(pattern));
    // The offset is tested first, so length - offset cannot wrap. This also keeps length - n valid
    // in the loop: with length 10 and a pattern of 3, the last start tried is 7.
    if (offset > length || n > length - offset)
        return Zel::String::NotFound;
    for (uint32_t i = offset; i <= length - n; ++i) {
        uint32_t j = 0;
        while (j < n && Zel::AsciiLower(buffer[i + j]) == Zel::AsciiLower(pattern[j]))
            ++j;
        if (j == n)
            return i;
    }
    return Zel::String::NotFound;
}

// The terminator is not searched, so looking for a zero character gives -1, as does an offset
// equal to the length.
int32_t FindCharNoCase(const char* text, char c, int32_t offset)
{
    if (!text)
        return -1;
    const size_t length = std::strlen(text);
    if (offset < 0 || static_cast<size_t>(offset) > length)
        return -1;
    const char lower = Zel::AsciiLower(c);
    for (size_t i = static_cast<size_t>(offset); i < length; ++i)
        if (Zel::AsciiLower(text[i]) == lower)
            return static_cast<int32_t>(i);
    return -1;
}
