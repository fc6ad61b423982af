/*
 * Small helpers under the world's file code: reads that fall back to 0, whole-file loading,
 * localised texts with a name filled in, and a cursor change tied to a scope. They keep no state
 * of their own; only the cursor change reaches beyond the caller's arguments.
 */
#include "persistence/W2WorldFileIO.h"

#include "files/HolvarAssetAccessor.h"
#include "state/W2WorldServices.h"
#include "streams/CXStreamHolvarAsset.h"
#include "strings/InterfaceTextDB.h"

#include <cstring>

namespace W2WorldFileIO {

constexpr int32_t kCursorNormal = 0;
constexpr int32_t kCursorBusy = 6;

std::string KUIDText(const KUID& kuid)
{
    const Zel::PString text = kuid.ToString();
    return text.Text() ? text.Text() : "";
}

uint32_t ReadWord(CXStream& stream)
{
    uint32_t value = 0;
    // A short read may have filled part of the value, so it is cleared again: three bytes left in
    // the stream give 0, not a partial word.
    if (stream.ReadBytes(&value, 4) != 4)
        value = 0;
    return value;
}

uint8_t ReadByte(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value;
}

void WriteWord(CXStream& stream, uint32_t value)
{
    stream.Write(&value, 4);
}

CXAutoReference<CXStreamHolvarAsset> OpenForReading(HolvarAssetAccessor& accessor, const char* name)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor.OpenAssetFileForReading(stream, CXString(name), 2))
        stream.Reset();
    return stream;
}

bool ReadWhole(HolvarAssetAccessor& accessor, const char* name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    CXAutoReference<CXStreamHolvarAsset> stream = OpenForReading(accessor, name);
    if (!stream)
        return false;
    uint8_t chunk[16384];
    // Reads until a call returns 0 bytes. An empty file therefore gives true with no bytes, unlike
    // one that does not open.
    for (uint64_t got; (got = stream->ReadBytes(chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return true;
}

std::string Localised(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, false);
    return text.Text() && *text.Text() ? text.Text() : key;
}

void ReplaceAll(std::string& text, const char* field, const std::string& value)
{
    const size_t length = std::strlen(field);
    // An empty field would match at every position and the loop below would never end.
    if (!length)
        return;
    // The search goes on behind the inserted value, so a name that itself contains "$(NAME)" is
    // not expanded again.
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, length, value);
}

CXString WithName(const char* key, const CXString& name)
{
    std::string text = Localised(key);
    ReplaceAll(text, "$(NAME)", Chars(name));
    return CXString(text.c_str());
}

BusyCursor::BusyCursor()
{
    W2WorldShellServices::Get().SetCursor(kCursorBusy);
}

BusyCursor::~BusyCursor()
{
    // Sets the normal cursor, not the one shown before, so with nested scopes the inner one
    // already ends the busy cursor.
    W2WorldShellServices::Get().SetCursor(kCursorNormal);
}

} // namespace W2WorldFileIO
