/*
 * Converts an id of three integers (user, content, version) between text, a packed eight-byte form
 * and streams. Parse accepts several spellings through the scan helpers, and its last step rejects
 * values that IsWellFormed does not allow. FormatText builds the bracketed text that ToText,
 * ToString and ToStringWithPrefix reuse. GetPacked and Unpack define the bit layout that the block
 * and packed stream functions share. The one piece of changeable shared state is the display name
 * lookup, held in an atomic.
 */
#include "kuid/KUID.h"

#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The prefix must be given in lower case, since only the text is lowered. A text shorter than the
// prefix stops at its terminator, which matches no prefix character.
bool StartsNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        if (Lower(*text) != *prefix)
            return false;
    }
    return true;
}

// One "%d" of the C library: white space, an optional sign, at least one
// digit. The value saturates at 64 bits and is then cut to 32, as the
// library's scan does.
bool ScanInt(const char*& p, int32_t& value)
{
    const char* q = p;
    while (IsSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '-' || *q == '+') {
        negative = *q == '-';
        ++q;
    }
    if (!IsDigit(*q))
        return false;
    uint64_t magnitude = 0;
    bool saturated = false;
    for (; IsDigit(*q); ++q) {
        const uint64_t digit = uint64_t(*q - '0');
        // Tests for overflow before multiplying, so the sum itself never wraps. The flag stays set
        // even if a later, smaller digit would pass the test again.
        if (magnitude > (UINT64_MAX - digit) / 10)
            saturated = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    int64_t wide;
    // Negating as unsigned lets the magnitude 2^63 become INT64_MIN without signed overflow.
    if (negative)
        wide = (saturated || magnitude > uint64_t(INT64_MAX) + 1) ? INT64_MIN : int64_t(0 - magnitude);
    else
        wide = (saturated || magnitude > uint64_t(INT64_MAX)) ? INT64_MAX : int64_t(magnitude);
    // Only the low 32 bits survive: 4294967297 becomes 1, a saturated positive value becomes -1
    // and a saturated negative one 0.
    value = int32_t(wide);
    // The caller's pointer moves only on success.
    p = q;
    return true;
}

// "%d:%d" into user and content id.
void ScanPair(const char* p, KUID& kuid)
{
    int32_t v;
    if (!ScanInt(p, v))
        return;
    // Each field is stored as soon as it is read, so text that breaks off later keeps the earlier
    // ones: "5:x" sets the user id and leaves the content id alone.
    kuid.userId = v;
    if (*p++ != ':')
        return;
    if (ScanInt(p, v))
        kuid.contentId = v;
}

// "%d:%d:%d" into user id, content id and version.
void ScanTriple(const char* p, KUID& kuid)
{
    int32_t v;
    if (!ScanInt(p, v))
        return;
    kuid.userId = v;
    if (*p++ != ':' || !ScanInt(p, v))
        return;
    kuid.contentId = v;
    if (*p++ != ':' || !ScanInt(p, v))
        return;
    kuid.version = v;
}

void ReadShort(const char* p, KUID& kuid)
{
    ScanPair(p, kuid);
    // The short form carries no version, so it follows from the sign of the user id. Negative ids
    // need 127 to pass IsWellFormed.
    kuid.version = kuid.userId < 0 ? 127 : 0;
}

void ReadLong(const char* p, KUID& kuid)
{
    ScanTriple(p, kuid);
    // The long form takes user ids of 0 to 33554431. The unsigned cast makes negative ids large,
    // so the same test turns them away.
    if (uint32_t(kuid.userId) > 0x1FFFFFFu)
        kuid = KUID();
}

// Pattern of the strict short form after "<kuid:": -?d*:-?d*> and the end.
bool MatchesStrictShort(const char* p)
{
    // Checks shape only. Unlike ScanInt it admits no white space or plus sign; number ranges are
    // left to the end of Parse.
    if (*p == '-')
        ++p;
    while (IsDigit(*p))
        ++p;
    if (*p++ != ':')
        return false;
    if (*p == '-')
        ++p;
    while (IsDigit(*p))
        ++p;
    return p[0] == '>' && p[1] == '\0';
}

// After "<kuid2:": d*:-?d*:d*> and the end.
bool MatchesStrictLong(const char* p)
{
    while (IsDigit(*p))
        ++p;
    if (*p++ != ':')
        return false;
    if (*p == '-')
        ++p;
    while (IsDigit(*p))
        ++p;
    if (*p++ != ':')
        return false;
    while (IsDigit(*p))
        ++p;
    return p[0] == '>' && p[1] == '\0';
}

// The colon count covers the whole text only when the result is true, because the scan stops at
// the first character outside the set.
bool OnlyOf(const char* text, const char* set, int& colons)
{
    colons = 0;
    for (; *text; ++text) {
        if (*text == ':')
            ++colons;
        if (!std::strchr(set, *text))
            return false;
    }
    return true;
}

} // namespace

bool KUID::IsWellFormed() const
{
    if (uint32_t(version) > 127)
        return false;
    // The top seven bits of the user id must all equal its sign. All clear means 0 to 33554431;
    // all set means -33554432 to -1, which is allowed only with version 127.
    const uint32_t top = uint32_t(userId) >> 25;
    if (top == 0)
        return true;
    return top == 0x7F && version == 127;
}

uint32_t KUID::FormatText(char* buffer, uint32_t size) const
{
    // As snprintf would: cut to the buffer, the full length returned. Built
    // by hand: writers of large trees format a KUID per value.
    char text[48];
    // The longest text is 43 characters: 7 for the prefix, three numbers of up to 11, two colons
    // and the bracket. So 48 leaves room for a terminator too.
    char* p = text;
    auto put = [&p](const char* s, size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    auto number = [&p](int32_t v) { p = std::to_chars(p, p + 12, v).ptr; };
    if (IsNull()) {
        put("<NULL>", 6);
    } else if (UsesShortForm()) {
        put("<kuid:", 6);
        number(userId);
        *p++ = ':';
        number(contentId);
        *p++ = '>';
    } else {
        put("<kuid2:", 7);
        number(userId);
        *p++ = ':';
        number(contentId);
        *p++ = ':';
        number(version);
        *p++ = '>';
    }
    const uint32_t n = uint32_t(p - text);
    // A size of 0 leaves the buffer untouched. With size 5, "<NULL>" is stored as "<NUL" and 6 is
    // returned, which tells the caller it was cut.
    if (size > 0) {
        const uint32_t kept = n < size ? n : size - 1;
        std::memcpy(buffer, text, kept);
        buffer[kept] = '\0';
    }
    return n;
}

void KUID::ToText(CXTextBuilder& builder) const
{
    char text[48];
    const uint32_t n = FormatText(text, sizeof text);
    builder.Clear();
    builder.AppendBytes(text, n);
}

Zel::PString KUID::ToString() const
{
    if (IsNull())
        return NullPString();
    char text[48];
    const uint32_t n = FormatText(text, sizeof text);
    return Zel::PString(text, n);
}

namespace {
std::atomic<KUID::DisplayNameLookup> g_displayNameLookup{nullptr};
} // namespace

KUID::DisplayNameLookup KUID::SetDisplayNameLookup(DisplayNameLookup lookup)
{
    return g_displayNameLookup.exchange(lookup);
}

CXString KUID::ToDisplayString() const
{
    if (*this == Temporary())
        return CXString("<KUID:TEMPORARY>");
    const CXString text = ToStringWithPrefix("");
    CXString name;
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps the
    // lookup in between.
    const DisplayNameLookup lookup = g_displayNameLookup.load();
    if (lookup && !IsNull() && lookup(*this, name) && !name.IsEmpty())
        return CXString::Format("%s \"%s\"", text.Text(), name.Text());
    return text;
}

CXString KUID::ToStringWithPrefix(const char* prefix) const
{
    if (prefix == nullptr)
        prefix = "";
    if (IsNull()) {
        if (*prefix == '\0')
            return NullCXString();
        return CXString::Format("%s%s", prefix, "<NULL>");
    }
    char text[48];
    FormatText(text, sizeof text);
    return CXString::Format("%s%s", prefix, text);
}

// The version is dropped whatever its value: user 5, content 10, version 3 gives "<kuid:5:10>".
Zel::PString KUID::ToBaseText() const
{
    if (IsNull())
        return NullPString();
    char text[48];
    const int n = std::snprintf(text, sizeof text, "<kuid:%d:%d>", userId, contentId);
    return Zel::PString(text, uint32_t(n));
}

// Parse does not read this spelling back; it accepts colons, not spaces, after the "kuid" word.
Zel::String KUID::ToSpacedText() const
{
    Zel::String text;
    if (IsNull())
        text.AssignText("NULLKUID");
    else if (UsesShortForm())
        text.Format("kuid %d %d", userId, contentId);
    else
        text.Format("kuid2 %d %d %d", userId, contentId, version);
    return text;
}

Zel::String KUID::ToSeparatedText(char separator) const
{
    Zel::String text;
    if (IsNull())
        text.AssignText("NULLKUID");
    else if (UsesShortForm())
        text.Format("%d%c%d", userId, separator, contentId);
    else
        text.Format("%d%c%d%c%d", userId, separator, contentId, separator, version);
    return text;
}

KUID KUID::Parse(const char* text, bool strict)
{
    KUID kuid;
    if (text == nullptr)
        return kuid;

    bool read = false;
    if (text[0] == '<') {
        if (StartsNoCase(text, "<null>"))
            return KUID();
        if (StartsNoCase(text, "<kuid:")) {
            if (strict && !MatchesStrictShort(text + 6))
                return KUID();
            ReadShort(text + 6, kuid);
            read = true;
        } else if (StartsNoCase(text, "<kuid2:")) {
            if (strict && !MatchesStrictLong(text + 7))
                return KUID();
            ReadLong(text + 7, kuid);
            read = true;
        }
    }
    // Loose spellings without brackets. The order matters: one colon means a user and content
    // pair, and only text without colons can be a lone number.
    if (!read) {
        if (strict)
            return KUID();
        int colons = 0;
        if (StartsNoCase(text, "kuid:")) {
            ReadShort(text + 5, kuid);
        } else if (StartsNoCase(text, "kuid2:")) {
            ReadLong(text + 6, kuid);
        } else if (OnlyOf(text, "0123456789-:", colons) && colons == 1) {
            ReadShort(text, kuid);
        } else if (OnlyOf(text, "0123456789-", colons)) {
            // A lone number is a content id under user -1, so "1234" becomes user -1, content
            // 1234, version 127.
            kuid.userId = -1;
            kuid.version = 127;
            const char* p = text;
            int32_t v;
            if (ScanInt(p, v))
                kuid.contentId = v;
        } else {
            return KUID();
        }
    }
    // The scans do not limit every value, so this catches the rest, such as user 40000000 in the
    // short form or version 200 in the long one.
    if (!kuid.IsWellFormed())
        return KUID();
    return kuid;
}

// Finds loss by a round trip. User 16777216 is well formed with version 0, yet its bit 24 reads
// back as a sign and gives -16777216, so the result is false.
bool KUID::FitsPacked() const
{
    uint32_t packed;
    int32_t content;
    GetPacked(packed, content);
    return Unpack(packed, content) == *this;
}

void KUID::GetPacked(uint32_t& packed, int32_t& content) const
{
    // Version in the top 7 bits, user id in the low 25: user 5 with version 3 gives 0x06000005.
    // Higher bits of either are lost.
    packed = (uint32_t(version) << 25) | (uint32_t(userId) & 0x1FFFFFFu);
    content = contentId;
}

void KUID::Pack(uint8_t block[8]) const
{
    uint32_t packed;
    int32_t content;
    GetPacked(packed, content);
    // Copied in the machine's byte order, with no alignment needed. The packed word comes first
    // here, whereas the stream form puts the content id first.
    std::memcpy(block, &packed, 4);
    std::memcpy(block + 4, &content, 4);
}

KUID KUID::Unpack(uint32_t packed, int32_t content)
{
    int32_t user = int32_t(packed & 0x1FFFFFFu);
    // Bit 24 is the sign of the 25-bit user id and is spread upward, so 0x1FFFFFF becomes -1.
    if (user & 0x1000000)
        user = int32_t(uint32_t(user) | 0xFE000000u);
    return KUID(user, content, int32_t(packed >> 25));
}

KUID KUID::UnpackFromBytes(const uint8_t block[8])
{
    uint32_t packed;
    int32_t content;
    std::memcpy(&packed, block, 4);
    std::memcpy(&content, block + 4, 4);
    return Unpack(packed, content);
}

// Fields compare as unsigned, so negative ids sort after all positive ones: user 5 comes before
// user -1. Data sorted by this order depends on it.
bool KUID::operator<(const KUID& other) const
{
    if (userId != other.userId)
        return uint32_t(userId) < uint32_t(other.userId);
    if (contentId != other.contentId)
        return uint32_t(contentId) < uint32_t(other.contentId);
    return uint32_t(version) < uint32_t(other.version);
}

const Zel::PString& KUID::NullPString()
{
    static const Zel::PString s_text("<NULL>");
    return s_text;
}

const CXString& KUID::NullCXString()
{
    static const CXString s_text("<NULL>");
    return s_text;
}

KUID ReadKUIDFromStream(CXStream& stream)
{
    int32_t content;
    int32_t packed;
    StreamReadInt32(stream, content);
    StreamReadInt32(stream, packed);
    // Checked before either word is used, as both start uninitialised.
    if (stream.HasFailed())
        return KUID();
    return KUID::Unpack(uint32_t(packed), content);
}

// Unlike the overload above, this tells a short read from a stored null id, and leaves the
// caller's value unchanged on failure.
bool ReadKUIDFromStream(CXStream& stream, KUID& kuid)
{
    int32_t words[2] = {0, 0};
    if (stream.ReadBytes(words, sizeof words) != sizeof words)
        return false;
    kuid = KUID::Unpack(uint32_t(words[1]), words[0]);
    return true;
}

void WriteKUIDToStream(CXStream& stream, const KUID& kuid)
{
    uint32_t packed;
    int32_t content;
    kuid.GetPacked(packed, content);
    // The content id goes first; both packed readers expect that order.
    StreamWriteInt32(stream, content);
    StreamWriteInt32(stream, int32_t(packed));
}

// The record form stores three full words, so ids that fail FitsPacked survive it. It is not
// interchangeable with the two-word packed form.
KUID ReadKUIDRecordFromStream(CXStream& stream)
{
    KUID kuid(0, 0, 0);
    StreamReadInt32(stream, kuid.userId);
    StreamReadInt32(stream, kuid.contentId);
    StreamReadInt32(stream, kuid.version);
    return kuid;
}

void WriteKUIDRecordToStream(CXStream& stream, const KUID& kuid)
{
    StreamWriteInt32(stream, kuid.userId);
    StreamWriteInt32(stream, kuid.contentId);
    StreamWriteInt32(stream, kuid.version);
}
