// The process's clipboard. Text set here reaches the display driver (the
// desktop's clipboard on the SDL driver) when the clipboard closes, and text
// the desktop holds is offered when it opens.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayDriver.h"
#include "Win32.h"
#include "Win32Clipboard.h"
#include "Win32Internal.h"
#include "Win32Log.h"

namespace {

struct Entry
{
    UINT format;
    HANDLE data;
};

struct State
{
    std::mutex mutex;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    bool changed = false;
    std::vector<Entry> entries;
    std::vector<std::u16string> names; // registered formats from 0xC000
    std::vector<HANDLE> synthesized;   // conversions made for readers
};

State& TheState()
{
    static auto* s = new State;
    return *s;
}

constexpr UINT kFirstRegistered = 0xC000;

HANDLE Block(const void* data, size_t bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!h)
        return nullptr;
    if (void* p = GlobalLock(h)) {
        std::memcpy(p, data, bytes);
        GlobalUnlock(h);
    }
    return h;
}

std::u16string WideOf(HANDLE h)
{
    const size_t n = GlobalSize(h) / 2;
    auto* p = static_cast<const char16_t*>(GlobalLock(h));
    std::u16string s;
    if (p) {
        s.assign(p, n);
        GlobalUnlock(h);
    }
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    return s;
}

std::string NarrowOf(HANDLE h)
{
    const size_t n = GlobalSize(h);
    auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s;
    if (p) {
        s.assign(p, n);
        GlobalUnlock(h);
    }
    s.resize(std::strlen(s.c_str()));
    return s;
}

HANDLE Find(State& s, UINT format)
{
    for (const Entry& e : s.entries) {
        if (e.format == format)
            return e.data;
    }
    return nullptr;
}

void Clear(State& s)
{
    for (const Entry& e : s.entries)
        GlobalFree(e.data);
    for (HANDLE h : s.synthesized)
        GlobalFree(h);
    s.entries.clear();
    s.synthesized.clear();
}

bool OpenedHere(State& s)
{
    return s.openThread == GetCurrentThreadId();
}

} // namespace

BOOL OpenClipboard(HWND owner)
{
    State& s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.openThread && !OpenedHere(s)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        s.openThread = GetCurrentThreadId();
        s.openWindow = owner;
        s.changed = false;
    }
    // Text another program put on the desktop's clipboard replaces ours.
    std::u16string desktop;
    if (win32::DisplayDriver::Current().GetClipboardText(&desktop)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        HANDLE mine = Find(s, CF_UNICODETEXT);
        if (!mine || WideOf(mine) != desktop) {
            Clear(s);
            desktop.push_back(u'\0');
            s.entries.push_back(Entry{CF_UNICODETEXT, Block(desktop.data(), desktop.size() * 2)});
            s.owner = nullptr;
        }
    }
    return TRUE;
}

BOOL CloseClipboard()
{
    State& s = TheState();
    std::u16string text;
    bool publish = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!OpenedHere(s)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        s.openThread = 0;
        s.openWindow = nullptr;
        if (s.changed) {
            if (HANDLE h = Find(s, CF_UNICODETEXT)) {
                text = WideOf(h);
                publish = true;
            } else if (HANDLE t = Find(s, CF_TEXT)) {
                text = win32::detail::FromUtf8(NarrowOf(t));
                publish = true;
            }
        }
        s.changed = false;
    }
    if (publish)
        win32::DisplayDriver::Current().SetClipboardText(text);
    return TRUE;
}

BOOL EmptyClipboard()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!OpenedHere(s)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Clear(s);
    s.owner = s.openWindow;
    s.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!OpenedHere(s) || format == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (data && GlobalSize(data) == 0 && !GlobalLock(data)) {
        win32::Log::Write("SetClipboardData> the data is not a global memory block");
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (data)
        GlobalUnlock(data);
    for (Entry& e : s.entries) {
        if (e.format == format) {
            if (e.data != data)
                GlobalFree(e.data);
            e.data = data;
            s.changed = true;
            return data;
        }
    }
    s.entries.push_back(Entry{format, data});
    s.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!OpenedHere(s)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (HANDLE h = Find(s, format))
        return h;
    // Text in one form stands in for the other.
    HANDLE made = nullptr;
    if (format == CF_UNICODETEXT) {
        if (HANDLE t = Find(s, CF_TEXT)) {
            std::u16string wide = win32::detail::FromUtf8(NarrowOf(t));
            wide.push_back(u'\0');
            made = Block(wide.data(), wide.size() * 2);
        }
    } else if (format == CF_TEXT) {
        if (HANDLE w = Find(s, CF_UNICODETEXT)) {
            const std::string narrow = win32::detail::ToUtf8(WideOf(w));
            made = Block(narrow.c_str(), narrow.size() + 1);
        }
    }
    if (made)
        s.synthesized.push_back(made);
    return made;
}

int CountClipboardFormats()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.entries.size());
}

UINT EnumClipboardFormats(UINT format)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!OpenedHere(s)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    if (format == 0)
        return s.entries.empty() ? 0 : s.entries.front().format;
    for (size_t i = 0; i + 1 < s.entries.size(); ++i) {
        if (s.entries[i].format == format)
            return s.entries[i + 1].format;
    }
    return 0;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Find(s, format))
        return TRUE;
    if (format == CF_TEXT)
        return Find(s, CF_UNICODETEXT) ? TRUE : FALSE;
    if (format == CF_UNICODETEXT)
        return Find(s, CF_TEXT) ? TRUE : FALSE;
    return FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto fold = [](std::u16string v) {
        for (char16_t& c : v) {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        }
        return v;
    };
    const std::u16string wanted = fold(name);
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (fold(s.names[i]) == wanted)
            return kFirstRegistered + UINT(i);
    }
    if (s.names.size() >= 0x3FFF)
        return 0;
    s.names.emplace_back(name);
    return kFirstRegistered + UINT(s.names.size() - 1);
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int maxCount)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (format < kFirstRegistered || format - kFirstRegistered >= s.names.size() || !name || maxCount <= 0)
        return 0;
    const std::u16string& n = s.names[format - kFirstRegistered];
    const size_t count = std::min(n.size(), size_t(maxCount - 1));
    std::copy_n(n.data(), count, name);
    name[count] = 0;
    return int(count);
}

HWND GetClipboardOwner()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.owner;
}

HWND GetOpenClipboardWindow()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.openThread ? s.openWindow : nullptr;
}
