// MultiByteToWideChar and WideCharToMultiByte over the layer's UTF-8 and
// UTF-16 conversions.

#include <cstring>

#include "Win32.h"
#include "Win32Internal.h"

namespace {

// Sizes count elements of Out, not bytes. A zero outLength is a size query and never touches out.
// A buffer that is too small gets nothing at all, so 3 units into room for 2 return 0.
template <typename Out>
int Deliver(const Out* text, size_t length, Out* out, int outLength)
{
    if (outLength == 0)
        return static_cast<int>(length);
    if (!out || outLength < 0 || static_cast<size_t>(outLength) < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text, length * sizeof(Out));
    return static_cast<int>(length);
}

bool KnownPage(UINT codePage)
{
    if (codePage == CP_ACP || codePage == CP_UTF8)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR out, int outLength)
{
    if (!KnownPage(codePage) || !text || length < -1 || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is converted too.
    const size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    const std::u16string wide = win32::detail::FromUtf8(std::string_view(text, n));
    // An explicit length adds no NUL: the two bytes \xc3\xa9 with length 2 give one unit and a
    // result of 1.
    return Deliver(wide.data(), wide.size(), out, outLength);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, char* out, int outLength, LPCSTR,
                        BOOL* usedDefault)
{
    // Cleared before the checks, so the caller's flag is also written when the call fails.
    if (usedDefault)
        *usedDefault = FALSE;
    if (!KnownPage(codePage) || !text || length < -1 || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Length16 leaves out the NUL and the + 1 takes it in: u"ab" with -1 converts 3 units.
    const size_t n = length == -1 ? win32::detail::Length16(text) + 1 : static_cast<size_t>(length);
    const std::string narrow = win32::detail::ToUtf8(std::u16string_view(text, n));
    return Deliver(narrow.data(), narrow.size(), out, outLength);
}
