#pragma once

#include "text/CXString.h"

#include <cstddef>
#include <cstdint>

class CXStream;

namespace NIMLib {

// A texture description file (a name ending in ".texture.txt"): lines of
// "key=value", the keys matched at the start of a line ignoring letter case.
// The one reader of these files: the validation's texture checks and the
// package and copy code that strips source images both read through it, so
// a file that validates is also stripped the same way.
//
// Lines end in CR, LF, CR LF or LF CR; empty lines and unknown keys are
// skipped; a key that occurs again replaces the earlier value. A line keeps
// at most kMaxLineLength bytes (the rest is cut off).
struct TextureDescription
{
    static constexpr size_t kMaxLineLength = 511;
    // Larger files are refused unread: a description is a few short lines.
    static constexpr uint64_t kMaxFileBytes = 1 << 20;

    enum Face
    {
        FaceLeft,
        FaceRight,
        FaceTop,
        FaceBottom,
        FaceFront,
        FaceBack,
        FaceCount
    };

    CXString primary;
    CXString alpha;
    CXString cubemap;
    CXString faces[FaceCount];
    bool hasPrimary = false;
    bool hasAlpha = false;
    bool hasCubemap = false;
    bool hasFace[FaceCount] = {};
    // Some byte of some line is 0x80 or above.
    bool nonAnsi = false;

    // The last "cubemap=" value read as a decimal integer is 1.
    bool IsCubeMap() const;

    // Reads the description's text; a previous content is replaced.
    void Parse(const char* bytes, size_t length);
    // The whole stream; false (with a log line) when it cannot be read or is
    // larger than kMaxFileBytes.
    bool Read(CXStream& stream);

    // An image named by a description: the description's folder joined with
    // the canonical form of the value (no leading '/', '/' separators, A-Z
    // lowered).
    static CXString ImagePath(const CXString& descriptionPath, const CXString& value);
};

} // namespace NIMLib
