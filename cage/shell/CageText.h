#pragma once

#include <string>

#include "text/CXString.h"

// The toolkit's texts are UTF-8; every wide Win32 call takes UTF-16.
inline std::u16string CageWide(const CXString& text)
{
    return std::u16string(CXString::EncodeUTF16(text.Text()).WideText());
}

inline CXString CageFromWide(const char16_t* units, size_t count)
{
    return CXString::DecodeUTF16(CXString::FromWideUnits(units, count));
}
