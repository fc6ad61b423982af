#pragma once

#include "text/CXString.h"

#include <cstdint>

// The keys of a texture description file (".texture.txt"): lines of
// key=value ended by CR or LF (any pairing), empty lines skipped. A key is
// matched at the start of its line without regard to letter case and the
// value is the rest of the line; a later line of a key replaces the
// earlier one. Lines are read up to 511 characters (the rest of a longer
// line is dropped). The validation's texture checks and the package and
// copy code's source-texture search read descriptions through this one
// reader, so whatever validates is also what gets stripped.
class KOBTextureDescription
{
public:
    enum Key : int32_t
    {
        kPrimary,
        kAlpha,
        kCubeMap,
        kLeft,
        kRight,
        kTop,
        kBottom,
        kFront,
        kBack,
        kKeyCount
    };

    static constexpr uint64_t kMaxLineLength = 511;

    // Reads the text; withCubeMapKeys also reads "cubemap=" and the six
    // face keys (the validation reads them from build 4.2 on).
    static KOBTextureDescription Parse(const char* text, uint64_t length, bool withCubeMapKeys);

    bool Has(Key key) const { return m_has[key]; }
    const CXString& Value(Key key) const { return m_values[key]; }
    // A byte of 0x80 or above occurred somewhere in the text.
    bool IsNonAnsi() const { return m_nonAnsi; }
    // The "cubemap=" value reads as the decimal integer 1.
    bool IsCubeMap() const;

    // The key text, "primary=" ... "back=".
    static const char* KeyText(Key key);

private:
    bool m_has[kKeyCount] = {};
    CXString m_values[kKeyCount];
    bool m_nonAnsi = false;
};
