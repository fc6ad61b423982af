// The system's stock cursors and icons as handles. What they look like is the
// display driver's business; here they only need to be distinct and stable.

#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"

namespace {

constexpr WORD kFirst = 32512;
constexpr WORD kLast = 32651;

// One byte per possible identifier; the handle is its address.
unsigned char g_cursors[kLast - kFirst + 1];
unsigned char g_icons[kLast - kFirst + 1];

bool KnownCursor(WORD id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32642 && id <= 32646) || (id >= 32648 && id <= 32651);
}

bool KnownIcon(WORD id)
{
    return id >= 32512 && id <= 32518;
}

template <typename Handle>
Handle Load(const char* call, HINSTANCE instance, LPCWSTR name, bool (*known)(WORD), unsigned char* table)
{
    const WORD id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (!instance && id && known(id))
        return reinterpret_cast<Handle>(&table[id - kFirst]);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    win32::Log::Write("%s> resource %s is not available", call, win32::detail::ClassArgText(name).c_str());
    return nullptr;
}

} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    return Load<HCURSOR>("LoadCursorW", instance, name, KnownCursor, g_cursors);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    return Load<HICON>("LoadIconW", instance, name, KnownIcon, g_icons);
}

namespace win32::detail {

WORD StockCursorId(HCURSOR cursor)
{
    auto* p = reinterpret_cast<unsigned char*>(cursor);
    if (p < g_cursors || p >= g_cursors + sizeof(g_cursors))
        return 0;
    return WORD(kFirst + (p - g_cursors));
}

} // namespace win32::detail
