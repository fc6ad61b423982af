#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

class CXStream;
class CXStreamHolvarAsset;
class HolvarAssetAccessor;

// What the world's file framings share: little-endian words that read as 0
// past the end, texts of KUIDs and names, asset files opened for reading,
// and the busy cursor of a save.
namespace W2WorldFileIO {

inline Zel::PString Tag(const char* name)
{
    return Zel::PString(name);
}
inline const char* Chars(const CXString& text)
{
    return text.Text() ? text.Text() : "";
}
std::string KUIDText(const KUID& kuid);
uint32_t ReadWord(CXStream& stream);
uint8_t ReadByte(CXStream& stream);
void WriteWord(CXStream& stream, uint32_t value);
// Null when the file does not exist or does not open.
CXAutoReference<CXStreamHolvarAsset> OpenForReading(HolvarAssetAccessor& accessor, const char* name);
// The whole file in bytes; false (and no bytes) when it does not open.
bool ReadWhole(HolvarAssetAccessor& accessor, const char* name, std::vector<uint8_t>& bytes);
// The localised text of the key (the key itself without one).
std::string Localised(const char* key);
// The localised text with every "$(NAME)" replaced by the name.
CXString WithName(const char* key, const CXString& name);
void ReplaceAll(std::string& text, const char* field, const std::string& value);

// The busy cursor for a save, the normal one again at every way out.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace W2WorldFileIO
