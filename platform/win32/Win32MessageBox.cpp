// Message boxes: the arguments checked here, the box itself shown by the
// display driver.

#include <string>
#include <string_view>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    using namespace win32;
    if ((type & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        Log::Write("MessageBoxW> unknown button kind %u", type & MB_TYPEMASK);
        return 0;
    }
    if (owner) {
        auto lock = WindowManager::Get().Lock();
        if (!WindowManager::Get().FindOrFail(owner)) {
            lock.unlock();
            Log::Write("MessageBoxW> owner %p is not a window", static_cast<void*>(owner));
            return 0;
        }
    }
    // A box without a caption is captioned "Error", as on Windows.
    const std::u16string_view shownCaption =
        caption ? std::u16string_view(caption, detail::Length16(caption)) : u"Error";
    const std::u16string_view shownText = text ? std::u16string_view(text, detail::Length16(text)) : u"";
    return DisplayDriver::Current().ShowMessageBox(owner, shownText, shownCaption, type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    using win32::detail::FromUtf8;
    const std::u16string wideText = text ? FromUtf8(text) : std::u16string();
    const std::u16string wideCaption = caption ? FromUtf8(caption) : std::u16string();
    return MessageBoxW(owner, text ? wideText.c_str() : nullptr, caption ? wideCaption.c_str() : nullptr, type);
}
