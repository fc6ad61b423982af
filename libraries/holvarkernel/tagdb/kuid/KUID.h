#pragma once

#include "text/ZelPString.h"
#include "text/ZelString.h"

#include <cstdint>

class CXStream;
class CXString;
class CXTextBuilder;

// The identifier of one asset: author (user id), the author's number for it
// (content id) and its revision (version, 0 to 127). Negative user ids are
// local or special authors and go only with version 127, "no versions".
class KUID
{
public:
    int32_t userId = -1;
    int32_t contentId = -1;
    int32_t version = 127;

    // The null KUID {-1, -1, 127}.
    constexpr KUID() = default;
    constexpr KUID(int32_t user, int32_t content, int32_t revision)
        : userId(user), contentId(content), version(revision)
    {
    }

    static constexpr KUID Null() { return KUID(); }
    // The identity of a spec that is not an installed asset.
    static constexpr KUID Temporary() { return KUID(-1, -2, 127); }

    void Init2(int32_t user, int32_t content)
    {
        userId = user;
        contentId = content;
        version = 0;
    }
    void Init3(int32_t user, int32_t content, int32_t revision)
    {
        userId = user;
        contentId = content;
        version = revision;
    }

    bool IsNull() const { return userId == -1 && contentId == -1 && version == 127; }
    // The local author id that new KUIDs get without an author base.
    bool HasLocalUserId() const { return userId == -2; }
    // Version at most 127 and a user id of 25 bits, negative only with version 127.
    bool IsWellFormed() const;
    // The packed word holds it unchanged: a user id of 25 bits, read back
    // sign-extended, and a version of 0 to 127.
    bool FitsPacked() const;
    // "<kuid:u:c>" for version 0 with user id >= 0 and for version 127 with
    // user id < 0; "<kuid2:u:c:v>" otherwise.
    bool UsesShortForm() const { return (version == 0 && userId >= 0) || (version == 127 && userId < 0); }

    // Text forms; the null KUID is "<NULL>" (spaced and separated: "NULLKUID").
    void ToText(CXTextBuilder& builder) const;
    Zel::PString ToString() const;
    CXString ToStringWithPrefix(const char* prefix) const;
    // For people: "<KUID:TEMPORARY>" for the temporary KUID; the text form
    // followed by the quoted name of the KUID's loaded spec when the display
    // name lookup knows one; else the text form.
    CXString ToDisplayString() const;
    // The lookup of loaded specs' names (the spec manager installs its own);
    // true with a non-empty name when the KUID has one. Returns the one before.
    using DisplayNameLookup = bool (*)(const KUID& kuid, CXString& name);
    static DisplayNameLookup SetDisplayNameLookup(DisplayNameLookup lookup);
    // "<kuid:u:c>" whatever the version.
    Zel::PString ToBaseText() const;
    Zel::String ToSpacedText() const;
    Zel::String ToSeparatedText(char separator) const;
    // Writes the short or long form (or "<NULL>") into buffer, NUL-terminated;
    // returns the length. 40 bytes always suffice.
    uint32_t FormatText(char* buffer, uint32_t size) const;

    // Strict takes only "<kuid:u:c>", "<kuid2:u:c:v>" and "<NULL>"; lenient
    // also the bare forms. Every failure gives the null KUID.
    static KUID Parse(const char* text, bool strict);

    // Packed word: (version << 25) | (user id & 0x1FFFFFF).
    void GetPacked(uint32_t& packed, int32_t& content) const;
    // The 8-byte block form: packed word, content id, little-endian.
    void Pack(uint8_t block[8]) const;
    static KUID Unpack(uint32_t packed, int32_t content);
    static KUID UnpackFromBytes(const uint8_t block[8]);

    bool operator==(const KUID& other) const
    {
        return userId == other.userId && contentId == other.contentId && version == other.version;
    }
    bool operator!=(const KUID& other) const { return !(*this == other); }
    // Fields in order, each compared as unsigned.
    bool operator<(const KUID& other) const;
    uint32_t Hash() const { return (uint32_t(contentId) << 5) ^ uint32_t(version) ^ uint32_t(userId); }

    // The texts of the null KUID.
    static const Zel::PString& NullPString();
    static const CXString& NullCXString();
};

inline void CopyKUID(KUID& destination, const KUID& source)
{
    destination = source;
}

// Stream form: content id, then packed word. A stream left in error gives the null KUID.
KUID ReadKUIDFromStream(CXStream& stream);
// The same form for records that must tell a short read: false, and the KUID
// untouched, when fewer than 8 bytes were left.
bool ReadKUIDFromStream(CXStream& stream, KUID& kuid);
void WriteKUIDToStream(CXStream& stream, const KUID& kuid);
// Raw form: user id, content id, version; words that cannot be read are 0.
KUID ReadKUIDRecordFromStream(CXStream& stream);
void WriteKUIDRecordToStream(CXStream& stream, const KUID& kuid);
