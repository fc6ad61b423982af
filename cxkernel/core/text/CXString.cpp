/*
 * Builds, shares, compares and edits the kernel's text handles, and converts them to and from the
 * engine's string types. New bytes enter a block through Make or MakeFromHeapText, or come out of
 * a CXTextBuilder, and are not edited in place afterwards: an edit builds a second string and
 * swaps it in with MoveAssign, so other handles on the old block keep their text. Swaps of a
 * handle take the one lock from CXStringAssignLock, while the reference count inside the block is
 * atomic and can be changed without it. An old block is released after the lock is left, so its
 * free handler does not run under it.
 */
#include "text/CXString.h"

#include "sync/CXKernelLocks.h"
#include "text/CXSharedBuffer.h"
#include "text/CXTextBuilder.h"
#include "text/CXUTF8.h"
#include "text/DNTextCharacters.h"
#include "text/ZelPString.h"
#include "text/ZelPStringPool.h"
#include "text/ZelString.h"

#include <atomic>
#include <cstring>

namespace {

// Folds ASCII only and ignores the locale, so UTF-8 lead and continuation bytes pass through
// unchanged.
char FoldLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsHexSeparator(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

} // namespace

// Built during static initialization, which works because Make registers the string kind itself
// and does not depend on start-up having done so.
const CXString CXStringCRLF("\r\n");

CXString::CXString(const CXString& source)
{
    // The lock spans both the read and the retain. Otherwise another thread could assign to source
    // between them and release the last reference, and the retain would touch a freed block.
    CXCriticalSection::Guard guard(CXStringAssignLock());
    m_buffer = source.m_buffer;
    if (m_buffer)
        CXSharedBuffer::Retain(m_buffer);
}

CXString CXString::ShareUnshared(const CXString& source)
{
    if (source.m_buffer)
        CXSharedBuffer::Retain(source.m_buffer);
    // The private constructor adds no reference of its own, so the retain above is the one this
    // handle later gives back.
    return CXString(source.m_buffer);
}

void CXString::ReserveShares(const CXString& source, uint64_t n)
{
    // The count starts at bit 8, so n = 3 adds 768 to the header word and leaves the kind byte
    // alone. Relaxed order is enough because source already holds a reference that keeps the block
    // alive.
    if (source.m_buffer && n)
        std::atomic_ref<uint64_t>(source.m_buffer->header)
            .fetch_add(n * kCXSharedBufferReference, std::memory_order_relaxed);
}

void CXString::ReleaseReserved(const CXString& source, uint64_t n)
{
    if (!source.m_buffer || !n)
        return;
    // All but the last in one step; the last goes through the ordinary
    // release, which frees the block should it be the final reference.
    if (n > 1)
        std::atomic_ref<uint64_t>(source.m_buffer->header)
            .fetch_sub((n - 1) * kCXSharedBufferReference, std::memory_order_acq_rel);
    // With n = 3, the step above takes 512 off the header and this call the last 256. Only Release
    // looks for a count of zero, so the final reference has to pass through it.
    CXSharedBuffer::Release(source.m_buffer);
}

// Delegates to the move constructor, which takes over the temporary's single reference without
// locking.
CXString::CXString(const char* text) : CXString(InitFromText(text)) {}

CXString::CXString(const void* bytes, uint64_t n) : CXString(Make(bytes, n)) {}

CXString::~CXString()
{
    if (m_buffer)
        CXSharedBuffer::Release(m_buffer);
}

CXString CXString::Make(const void* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return CXString();
    // The kind must be registered before a block exists, because Release finds the function that
    // frees it through the kind table.
    CXStringRegisterKind();
    CXSharedBuffer* block = CXSharedBuffer::Allocate(n, n + 1);
    std::memcpy(block->Text(), bytes, n);
    // Allocate leaves the text unwritten, so the terminator that Text() and the strcmp-style
    // readers rely on is stored here.
    block->Text()[n] = '\0';
    return CXString(block);
}

CXString CXString::MakeFromHeapText(char* text, uint64_t capacity, uint64_t length)
{
    // The array belongs to this function from the call on, so it is freed even when there is no
    // text to keep.
    if (length == 0 || !text) {
        delete[] text;
        return CXString();
    }
    CXStringRegisterKind();
    CXSharedBuffer* block = CXSharedBuffer::Allocate(length, capacity);
    // The block keeps at least length + 1 bytes even when the caller's array
    // was smaller; only the bytes the array really has are copied.
    const uint64_t copied = capacity < block->capacity ? capacity : block->capacity;
    std::memcpy(block->Text(), text, copied);
    if (copied < block->capacity)
        std::memset(block->Text() + copied, 0, block->capacity - copied);
    block->Text()[length] = '\0';
    delete[] text;
    return CXString(block);
}

CXString CXString::InitFromText(const char* text)
{
    if (!text || !*text)
        return CXString();
    return Make(text, std::strlen(text));
}

CXString CXString::InitFromBytes(const void* bytes, uint64_t n)
{
    return Make(bytes, n);
}

CXString CXString::InitFromRange(const char* begin, const char* end)
{
    // A reversed range counts as empty; without this test the negative difference would turn into
    // a huge unsigned length.
    if (!begin || !end || end <= begin)
        return CXString();
    return Make(begin, static_cast<uint64_t>(end - begin));
}

CXString CXString::InitCopyChecked(const CXString& source)
{
    CXString s;
    s.Assign(source);
    return s;
}

void CXString::MakeFromText(CXString& out, const char* text)
{
    out.Clear();
    CXString made = InitFromText(text);
    out.MoveAssign(made);
}

void CXString::Assign(const CXString& source)
{
    CXSharedBuffer* old;
    {
        CXCriticalSection::Guard guard(CXStringAssignLock());
        old = m_buffer;
        CXSharedBuffer* fresh = source.m_buffer;
        // Retaining before the old block is released makes self-assignment work: a count of 1 goes
        // to 2 and back to 1, never reaching 0.
        if (fresh)
            CXSharedBuffer::Retain(fresh);
        m_buffer = fresh;
    }
    if (old)
        CXSharedBuffer::Release(old);
}

void CXString::MoveAssign(CXString& source)
{
    // Moving a string onto itself would otherwise null its own handle and then release the block,
    // losing the text.
    if (&source == this)
        return;
    CXSharedBuffer* old;
    {
        CXCriticalSection::Guard guard(CXStringAssignLock());
        old = m_buffer;
        m_buffer = source.m_buffer;
        source.m_buffer = nullptr;
    }
    if (old)
        CXSharedBuffer::Release(old);
}

// The caller's reference passes to this handle, so nothing is retained here; null is allowed and
// is how Clear empties a string.
void CXString::StoreAdopted(CXSharedBuffer* adopted)
{
    CXSharedBuffer* old;
    {
        CXCriticalSection::Guard guard(CXStringAssignLock());
        old = m_buffer;
        m_buffer = adopted;
    }
    if (old)
        CXSharedBuffer::Release(old);
}

void CXString::Clear()
{
    StoreAdopted(nullptr);
}

void CXString::AssignBytes(const void* bytes, uint64_t n)
{
    // The copy is complete before the old block is released, so bytes may point into this string's
    // own text.
    CXString made = Make(bytes, n);
    MoveAssign(made);
}

const char* CXString::Text() const
{
    return m_buffer ? m_buffer->Text() : "";
}

uint64_t CXString::Length() const
{
    return m_buffer ? m_buffer->length : 0;
}

bool CXString::IsEmpty() const
{
    return !m_buffer || m_buffer->length == 0;
}

bool CXString::Equals(const CXString& other) const
{
    const uint64_t n = Length();
    // Comparing lengths first keeps memcmp within both buffers.
    return n == other.Length() && (n == 0 || std::memcmp(Text(), other.Text(), n) == 0);
}

bool CXString::EqualsText(const char* text) const
{
    return std::strcmp(Text(), text ? text : "") == 0;
}

bool CXString::EqualsTextNoCase(const char* text) const
{
    const char* a = Text();
    const char* b = text ? text : "";
    for (;; ++a, ++b) {
        // Once the folded bytes match, a NUL in one text means a NUL in the other, so testing a
        // alone ends the loop before either is overrun.
        if (FoldLower(*a) != FoldLower(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool CXString::Less(const CXString& other) const
{
    // Plain char may be signed, which would sort UTF-8 bytes from 0x80 up before ASCII.
    const auto* a = reinterpret_cast<const unsigned char*>(Text());
    const auto* b = reinterpret_cast<const unsigned char*>(other.Text());
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // When one text is a prefix of the other, its NUL meets a larger byte, so "ab" sorts before
    // "abc".
    return *a < *b;
}

bool CXString::StartsWith(const CXString& prefix) const
{
    const uint64_t n = prefix.Length();
    // An empty prefix matches every string, the empty one included.
    return n == 0 || (Length() >= n && std::memcmp(Text(), prefix.Text(), n) == 0);
}

bool CXString::StartsWith(const char* prefix) const
{
    const uint64_t n = prefix ? std::strlen(prefix) : 0;
    return n == 0 || (Length() >= n && std::memcmp(Text(), prefix, n) == 0);
}

int32_t CXString::FindChar(char byte, uint64_t from) const
{
    const char* text = Text();
    const uint64_t n = Length();
    // A start at or past the length finds nothing, and the terminator is outside the search, so
    // looking for a zero byte finds only NULs inside the text.
    for (uint64_t i = from; i < n; ++i) {
        if (text[i] == byte)
            return static_cast<int32_t>(i);
    }
    return -1;
}

namespace {

// Works on explicit lengths, so NUL bytes inside a CXString operand are carried into the result.
CXString ConcatBytes(const char* a, uint64_t na, const char* b, uint64_t nb)
{
    CXTextBuilder builder;
    builder.AppendBytes(a, na);
    builder.AppendBytes(b, nb);
    return builder.ToCXString();
}

} // namespace

CXString CXString::ConcatString(const CXString& a, const CXString& b)
{
    return ConcatBytes(a.Text(), a.Length(), b.Text(), b.Length());
}

CXString CXString::Concat(const CXString& a, const char* text)
{
    return ConcatBytes(a.Text(), a.Length(), text ? text : "", text ? std::strlen(text) : 0);
}

CXString CXString::ConcatTextFirst(const char* text, const CXString& b)
{
    return ConcatBytes(text ? text : "", text ? std::strlen(text) : 0, b.Text(), b.Length());
}

CXString CXString::Substring(uint64_t start, uint64_t end) const
{
    const uint64_t length = Length();
    // Clamping first lets a caller pass a very large end to mean the rest: for "hello", start 3
    // and end 100 give "lo".
    if (end > length)
        end = length;
    if (start >= end)
        return CXString();
    if (start == 0 && end == length)
        return CXString(*this);
    return Make(Text() + start, end - start);
}

CXString CXString::Left(int32_t n) const
{
    // A negative n counts as 0 and gives the empty string; an n at or above the length shares the
    // buffer instead of copying.
    const uint64_t count = n < 0 ? 0 : static_cast<uint64_t>(n);
    if (count < Length())
        return Make(Text(), count);
    return CXString(*this);
}

CXString CXString::Right(int32_t n) const
{
    const uint64_t count = n < 0 ? 0 : static_cast<uint64_t>(n);
    const uint64_t length = Length();
    // For "hello" and n = 2 the copy starts at offset 3 and gives "lo".
    if (count < length)
        return Make(Text() + (length - count), count);
    return CXString(*this);
}

CXString CXString::AfterIndex(int32_t i) const
{
    // Indexes below -1 are treated as -1, so the start is never negative. The addition is done in
    // 64 bits because i + 1 would overflow an int32_t at its maximum.
    const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(i < -1 ? -1 : i) + 1);
    const uint64_t length = Length();
    if (s < length)
        return Make(Text() + s, length - s);
    return CXString();
}

CXString CXString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CXString s = FormatV(format, arguments);
    va_end(arguments);
    return s;
}

CXString CXString::FormatV(const char* format, va_list arguments)
{
    CXTextBuilder builder;
    builder.AppendFormatV(format, arguments);
    return builder.ToCXString();
}

void CXString::AppendText(const char* text)
{
    if (!text || !*text)
        return;
    // The joined text is finished before MoveAssign gives up the old block, so text may point into
    // this string.
    CXString result = Concat(*this, text);
    MoveAssign(result);
}

// Removes the half-open byte range [from, to): on "abcdef", 2 and 4 leave "abef". A negative from
// counts as 0, to is cut to the length, and an empty range or one starting past the end changes
// nothing.
void CXString::EraseRange(int32_t from, int32_t to)
{
    const int64_t length = static_cast<int64_t>(Length());
    const int64_t f = from < 0 ? 0 : from;
    int64_t t = to;
    if (f >= t || f >= length)
        return;
    if (t >= length) {
        if (from <= 0) {
            Clear();
            return;
        }
        t = length;
    }
    CXTextBuilder builder;
    builder.AppendBytes(Text(), static_cast<uint64_t>(f));
    builder.AppendBytes(Text() + t, static_cast<uint64_t>(length - t));
    CXString result = builder.ToCXString();
    MoveAssign(result);
}

void CXString::ToLowerAscii()
{
    if (!m_buffer)
        return;
    CXString lowered = ToLowerCopy(*this);
    MoveAssign(lowered);
}

void CXString::SetFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CXString s = FormatV(format, arguments);
    va_end(arguments);
    MoveAssign(s);
}

void CXString::AssignHex(const void* bytes, uint64_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    if (n == 0 || !bytes) {
        Clear();
        return;
    }
    CXTextBuilder builder;
    // Two digits are needed per byte. If the builder cannot reserve them, the string keeps its
    // previous text.
    if (!builder.Reserve(2 * n, 1))
        return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (uint64_t i = 0; i < n; ++i) {
        // Byte 0x3f gives index 3 and then 15, appended as "3f".
        builder.AppendChar(kDigits[p[i] >> 4]);
        builder.AppendChar(kDigits[p[i] & 15]);
    }
    CXString result = builder.ToCXString();
    MoveAssign(result);
}

CXString CXString::FromHex(const CXString& text)
{
    CXTextBuilder builder;
    const char* p = text.Text();
    const uint64_t n = text.Length();
    // Holds the first digit of a pair until its partner arrives. Empty is marked by -1 because 0
    // is a valid digit value.
    int high = -1;
    for (uint64_t i = 0; i < n; ++i) {
        // Skipping a separator leaves high untouched, so one may even split a pair: "4 8" still
        // yields the byte 0x48.
        if (IsHexSeparator(p[i]))
            continue;
        const int nibble = DNHexDigitValue(p[i]);
        if (nibble < 0)
            return CXString();
        if (high < 0) {
            high = nibble;
        } else {
            builder.AppendChar(static_cast<char>((high << 4) | nibble));
            high = -1;
        }
    }
    return builder.ToCXString();
}

// Scans left to right and pairs greedily: LF CR LF is one pair followed by a lone LF, so it yields
// two replacements.
CXString CXString::ReplaceLineEnds(const CXString& text, const CXString& replacement)
{
    CXTextBuilder builder;
    const char* p = text.Text();
    const uint64_t n = text.Length();
    for (uint64_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c != '\r' && c != '\n') {
            builder.AppendChar(c);
            continue;
        }
        // CR LF and LF CR are one line end; CR CR and LF LF are two.
        if (i + 1 < n && (p[i + 1] == '\r' || p[i + 1] == '\n') && p[i + 1] != c)
            ++i;
        builder.AppendCXString(replacement);
    }
    return builder.ToCXString();
}

CXString CXString::ToLowerCopy(const CXString& string)
{
    CXTextBuilder builder = CXTextBuilder::InitFromCXString(string);
    builder.ToLowerAscii();
    return builder.ToCXString();
}

// Upper-cases an ASCII first letter and lower-cases ASCII letters in the rest, so "hELLO" becomes
// "Hello". A multi-byte first character is copied as it stands.
CXString CXString::Capitalize(const CXString& string)
{
    CXTextBuilder rest = CXTextBuilder::InitFromCXString(string);
    if (rest.IsEmpty())
        return CXString();
    uint32_t codePoint = 0;
    uint32_t used = 0;
    CXTextBuilder result;
    // The first character has to be read here, before DropFirstChar removes it from rest.
    if (CXDecodeUTF8Char(rest.Data(), rest.Length(), codePoint, used)) {
        if (codePoint >= 'a' && codePoint <= 'z')
            result.AppendChar(static_cast<char>(codePoint - 'a' + 'A'));
        else
            result.AppendBytes(rest.Data(), used);
    }
    // An invalid first sequence is dropped along with the first character.
    rest.DropFirstChar();
    rest.ToLowerAscii();
    result.AppendBuilder(rest);
    return result.ToCXString();
}

// Engine strings.

Zel::PString CXString::ToPString() const
{
    Zel::PStringPool* pool = Zel::PStringPool::CreateGlobal();
    // Only a pointer is handed over, without a length, so bytes after a NUL inside the text do not
    // reach the pool.
    return Zel::PString::Adopt(pool->Intern(Text()));
}

Zel::String CXString::ToZelString() const
{
    return Zel::String(Text());
}

void CXString::AssignFromPString(const Zel::PString& entry)
{
    if (entry.IsNull()) {
        Clear();
        return;
    }
    // Copies by length, so this string gets its own block and does not depend on the pool entry
    // afterwards.
    AssignBytes(entry.Text(), entry.Length());
}

void CXString::AssignFromZelString(const Zel::String& string)
{
    if (string.IsSharedEmpty()) {
        Clear();
        return;
    }
    AssignBytes(string.Text(), string.Length());
}

void Zel::PString::AssignFromCXString(const CXString& string)
{
    *this = PString();
    Zel::PStringPool* pool = Zel::PStringPool::CreateGlobal();
    *this = PString::Adopt(pool->Intern(string.Text()));
}

void Zel::String::AssignFromCXString(const CXString& string)
{
    AssignText(string.Text());
}
