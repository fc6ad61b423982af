/*
 * Turns "key=value" text into a TextureDescription and resolves the image paths it names. Read
 * checks the stream's size, loads it whole and hands the bytes to Parse, which splits them into
 * lines and matches each against kKeys. Both start by resetting the object, so a failed Read
 * leaves an empty description and not the previous one.
 */
#include "textures/NIMTextureDescription.h"

#include "helpers/KOBTextHelpers.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace NIMLib {

namespace {

// length counts the "=" but not the ending zero. The position in kKeys carries meaning: Parse
// takes 0 to 2 as primary, alpha and cubemap and stores the rest in faces[k - 3], so the face keys
// must keep the order of the Face enum ("back=" at 8 goes to FaceBack, 5).
struct Key
{
    const char* text;
    size_t length;
};

// Tested in this order at the start of each line.
constexpr Key kKeys[] = {
    {"primary=", 8}, {"alpha=", 6},  {"cubemap=", 8}, {"left=", 5}, {"right=", 6},
    {"top=", 4},     {"bottom=", 7}, {"front=", 6},   {"back=", 5},
};

} // namespace

bool TextureDescription::IsCubeMap() const
{
    // strtol skips leading blanks and stops at the first non-digit, so "01" and "1 x" count as 1,
    // while "10" and an empty value do not.
    return hasCubemap && std::strtol(cubemap.Text(), nullptr, 10) == 1;
}

void TextureDescription::Parse(const char* bytes, size_t length)
{
    *this = TextureDescription();
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        // The limit covers the key as well: after "primary=" at most 503 bytes of value remain.
        const size_t lineLength = end - i < kMaxLineLength ? end - i : kMaxLineLength;
        const char* line = bytes + i;
        // Looks at the full line, including what the limit cuts off.
        for (size_t k = 0; k < end - i; ++k) {
            if (uint8_t(line[k]) >= 0x80)
                nonAnsi = true;
        }
        // One line end: CR, LF, CR LF or LF CR.
        i = end;
        if (i < length) {
            const char first = bytes[i++];
            // A second line-end character is taken only if it differs from the first, so CR LF is
            // one end and LF LF is two.
            if (i < length && (bytes[i] == '\r' || bytes[i] == '\n') && bytes[i] != first)
                ++i;
        }
        if (lineLength == 0)
            continue;
        for (size_t k = 0; k < sizeof kKeys / sizeof kKeys[0]; ++k) {
            const Key& key = kKeys[k];
            // The length test comes first because the line has no ending zero; without it the
            // comparison could run past the line.
            if (lineLength < key.length || strncasecmp(line, key.text, key.length) != 0)
                continue;
            // The temporary string supplies the ending zero that the line lacks. Only a pointer is
            // passed on, so a zero byte inside the value ends it.
            const CXString value(std::string(line + key.length, lineLength - key.length).c_str());
            if (k == 0) {
                primary = value;
                hasPrimary = true;
            } else if (k == 1) {
                alpha = value;
                hasAlpha = true;
            } else if (k == 2) {
                cubemap = value;
                hasCubemap = true;
            } else {
                faces[k - 3] = value;
                hasFace[k - 3] = true;
            }
            break;
        }
    }
}

bool TextureDescription::Read(CXStream& stream)
{
    *this = TextureDescription();
    const uint64_t size = stream.GetSize();
    if (size > kMaxFileBytes) {
        VoskLog::LogToCurrent(3, CXString::Format("TextureDescription::Read> a description of %llu bytes is refused",
                                                  (unsigned long long)size)
                                     .Text());
        return false;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.Seek(0, 0);
    // An empty stream skips the read and succeeds with an empty description; a short read counts
    // as a failure.
    if (size != 0 && stream.ReadBytes(bytes.data(), size) != size) {
        VoskLog::LogToCurrent(3, "TextureDescription::Read> the description could not be read");
        return false;
    }
    Parse(bytes.data(), bytes.size());
    return true;
}

// Only the value is brought to canonical form; the folder keeps its spelling.
// "Art/Wall.texture.txt" with "Brick.TGA" gives "Art/brick.tga", and a description path without a
// folder gives "brick.tga" alone.
CXString TextureDescription::ImagePath(const CXString& descriptionPath, const CXString& value)
{
    CXString folder = descriptionPath;
    CXString removed;
    folder.RemoveLastPathComponent(removed);
    const CXString canonical = KOBCanonicalPath(value.Text(), false);
    if (folder.Length() == 0)
        return canonical;
    folder.AppendPathComponent(canonical.Text());
    return folder;
}

} // namespace NIMLib
