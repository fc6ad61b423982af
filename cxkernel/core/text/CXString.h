#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

struct CXSharedBuffer;

namespace Zel {
class String;
class PString;
} // namespace Zel

// The kernel's text: a one-pointer handle to a shared, reference-counted,
// NUL-terminated byte buffer. Copies share the buffer; the null handle is the
// empty string, and no buffer of length 0 is ever made. Text is UTF-8 by
// convention, but the bytes are arbitrary and may contain NULs.
//
// Stores into a variable and copies out of one happen under the string
// assignment lock, so one thread may copy a variable while another assigns it.
// Destruction takes no lock: a variable being destroyed must not be read by
// another thread.
class CXString
{
public:
    CXString() noexcept = default;
    // Copy: read the source handle and retain it under the assignment lock.
    CXString(const CXString& source);
    // Takes the handle of a value the caller gives up (no lock).
    CXString(CXString&& source) noexcept : m_buffer(source.m_buffer) { source.m_buffer = nullptr; }
    // A NUL-terminated text; null or "" gives the null handle.
    explicit CXString(const char* text);
    // n bytes; n = 0 gives the null handle.
    CXString(const void* bytes, uint64_t n);
    ~CXString();

    CXString& operator=(const CXString& source)
    {
        Assign(source);
        return *this;
    }
    CXString& operator=(CXString&& source) noexcept
    {
        MoveAssign(source);
        return *this;
    }

    // Construction.
    static CXString Make(const void* bytes, uint64_t n);
    // Takes a text array allocated with new char[]: the block gets the given
    // length and capacity and the array is freed.
    static CXString MakeFromHeapText(char* text, uint64_t capacity, uint64_t length);
    static CXString InitFromText(const char* text);
    static CXString InitFromBytes(const void* bytes, uint64_t n);
    static CXString InitFromRange(const char* begin, const char* end);
    static CXString InitCopy(const CXString& source) { return CXString(source); }
    // A copy of a variable no other thread can reach (a reader's own table):
    // no assignment lock is needed to read its handle.
    static CXString ShareUnshared(const CXString& source);
    // References taken many at a time, for a reader that hands one text to
    // thousands of fresh records: ReserveShares adds n references to the
    // source's buffer with one atomic add, AdoptReserved gives one of them to
    // a new handle without touching the count, and ReleaseReserved gives back
    // those the caller did not hand out. The caller keeps source alive and
    // unassigned while any are reserved (its own table), and hands out no more
    // than it reserved, so the count never falls below the handles that hold
    // it. Threads that share one common text then meet on its counter once per
    // block of copies instead of once per copy. The null handle reserves
    // nothing and adopts the null handle.
    static void ReserveShares(const CXString& source, uint64_t n);
    static CXString AdoptReserved(const CXString& source) noexcept { return CXString(source.m_buffer); }
    static void ReleaseReserved(const CXString& source, uint64_t n);
    static CXString InitCopyChecked(const CXString& source);
    static void MakeFromText(CXString& out, const char* text);

    // Assignment: the new buffer is stored under the assignment lock and the
    // old one released after leaving it.
    void Assign(const CXString& source);
    void MoveAssign(CXString& source);
    void Clear();
    void AssignBytes(const void* bytes, uint64_t n);

    // Queries; the null handle reads as "".
    const char* Text() const;
    uint64_t Length() const;
    bool IsEmpty() const;
    std::string_view View() const { return std::string_view(Text(), Length()); }
    // The shared block, or null for the empty string.
    const CXSharedBuffer* Buffer() const { return m_buffer; }

    // Whole length, NUL bytes inside included.
    bool Equals(const CXString& other) const;
    // Up to the text's first NUL; the null handle equals only "".
    bool EqualsText(const char* text) const;
    bool NotEqualsText(const char* text) const { return !EqualsText(text); }
    // As EqualsText, folding A-Z; a null text counts as "".
    bool EqualsTextNoCase(const char* text) const;
    // Unsigned byte order of the NUL-terminated texts: the order of every
    // ordered container keyed by CXString.
    bool Less(const CXString& other) const;
    bool StartsWith(const CXString& prefix) const;
    bool StartsWith(const char* prefix) const;
    // First index >= from holding the byte; -1 when none.
    int32_t FindChar(char byte, uint64_t from = 0) const;

    bool operator==(const CXString& other) const { return Equals(other); }
    bool operator<(const CXString& other) const { return Less(other); }

    // Derived strings; a result without bytes is the null handle.
    static CXString ConcatString(const CXString& a, const CXString& b);
    static CXString Concat(const CXString& a, const char* text);
    static CXString ConcatTextFirst(const char* text, const CXString& b);
    // Bytes [start, min(end, length)); the whole text shares this buffer.
    CXString Substring(uint64_t start, uint64_t end) const;
    CXString Left(int32_t n) const;
    CXString Right(int32_t n) const;
    // Bytes after index i (i = -1: a new buffer of the whole text).
    CXString AfterIndex(int32_t i) const;
    static CXString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static CXString FormatV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

    // In-place edits: each builds the new text and assigns it.
    // Appends a NUL-terminated text; null or "" changes nothing.
    void AppendText(const char* text);
    void EraseRange(int32_t from, int32_t to);
    void ToLowerAscii();
    void SetFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Two lower-case hex digits per byte, high nibble first.
    void AssignHex(const void* bytes, uint64_t n);
    // The bytes hex text stands for; separators tab, LF, CR, space and comma
    // are skipped, any other non-digit gives empty, an unpaired digit is dropped.
    static CXString FromHex(const CXString& text);

    // Whole-string helpers over the text builder.
    // Each CR LF, LF CR, lone CR and lone LF becomes one copy of replacement.
    static CXString ReplaceLineEnds(const CXString& text, const CXString& replacement);
    static CXString ToLowerCopy(const CXString& string);
    static CXString Capitalize(const CXString& string);

    // UTF-16 text travels in a CXString: the units little-endian, then one
    // zero pad byte (length 2n + 1), so the buffer's NUL completes a zero unit.
    static CXString EncodeUTF16(const char* text);
    static CXString EncodeUTF16Bytes(const void* bytes, uint64_t n);
    static CXString DecodeUTF16(const CXString& string);
    static CXString FromWideText(const char16_t* text);
    static CXString FromWideUnits(const char16_t* units, uint64_t n);
    static void AppendWideText(CXString& string, const char16_t* text);
    static void AppendUTF16CodePoint(CXString& string, uint32_t codePoint);
    static uint64_t UTF16Length(const CXString& string);
    // The units of a UTF-16 string, zero-terminated; u"" for the null handle.
    const char16_t* WideText() const;

    // Engine strings.
    Zel::PString ToPString() const;
    Zel::String ToZelString() const;
    void AssignFromPString(const Zel::PString& entry);
    void AssignFromZelString(const Zel::String& string);

    // Path operations on kernel paths (the rules are CXPath's).
    void AppendPathComponent(const char* component);
    void EnsureTrailingSlash();
    bool EndsWithSlash() const;
    void RemoveTrailingSlashes();
    bool IsAbsolutePath() const;
    bool IsRootPath() const;
    CXString ToFileURL() const;
    CXString LastPathComponent() const;
    void RemoveLastPathComponent(CXString& removed);
    void PopFirstPathComponent(CXString& first, bool takeWhole);
    void SplitPathRoot(CXString& root);
    CXString GetPathExtensionLower() const;
    bool HasPathExtension(const char* extension) const;
    void SetPathExtension(const char* extension);
    CXString RelativeTo(const CXString& base) const;
    void NormalizePath();

private:
    // The arena hands over buffers it made with one reference.
    friend class CXStringArena;
    explicit CXString(CXSharedBuffer* adopted) noexcept : m_buffer(adopted) {}
    // Stores an already counted buffer and releases the old one.
    void StoreAdopted(CXSharedBuffer* adopted);

    CXSharedBuffer* m_buffer = nullptr;
};

static_assert(sizeof(CXString) == sizeof(void*));

// "\r\n", for HTTP requests, text streams and the command endpoint.
extern const CXString CXStringCRLF;
