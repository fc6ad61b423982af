// Window classes: registration, look-up and class longs.

#include <cstring>

#include "Win32.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

using win32::WindowClassRecord;
using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

// Extra bytes are bounded so that a bad count cannot ask for huge memory.
constexpr int kMaxExtraBytes = 4096;

void FillInfo(const WindowClassRecord& cls, WNDCLASSEXW* wc)
{
    wc->cbSize = sizeof(WNDCLASSEXW);
    wc->style = cls.style;
    wc->lpfnWndProc = cls.proc;
    wc->cbClsExtra = cls.clsExtraBytes;
    wc->cbWndExtra = cls.wndExtraBytes;
    wc->hInstance = cls.instance;
    wc->hIcon = cls.icon;
    wc->hCursor = cls.cursor;
    wc->hbrBackground = cls.background;
    wc->lpszMenuName = cls.menuResource ? cls.menuResource : (cls.menuName.empty() ? nullptr : cls.menuName.c_str());
    wc->lpszClassName = cls.name.c_str();
    wc->hIconSm = cls.iconSm;
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        win32::Log::Write("RegisterClassExW> invalid class description");
        return 0;
    }
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > kMaxExtraBytes ||
        wc->cbWndExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        win32::Log::Write("RegisterClassExW> class \"%s\": extra byte counts %d and %d out of range",
                          ClassArgText(wc->lpszClassName).c_str(), wc->cbClsExtra, wc->cbWndExtra);
        return 0;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    HINSTANCE instance = wc->hInstance ? wc->hInstance : wm.programInstance();
    WindowClassRecord* existing = wm.FindClass(wc->lpszClassName, instance);
    if (existing && existing->instance == instance) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        win32::Log::Write("RegisterClassExW> class \"%s\" is already registered",
                          ClassArgText(wc->lpszClassName).c_str());
        return 0;
    }
    auto cls = std::make_unique<WindowClassRecord>();
    cls->name.assign(wc->lpszClassName, Length16(wc->lpszClassName));
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtraBytes = wc->cbClsExtra;
    cls->wndExtraBytes = wc->cbWndExtra;
    cls->instance = instance;
    cls->icon = wc->hIcon;
    cls->iconSm = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    if (IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuResource = wc->lpszMenuName;
    } else {
        cls->menuName.assign(wc->lpszMenuName, Length16(wc->lpszMenuName));
    }
    cls->clsExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    return wm.AddClass(std::move(cls));
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        win32::Log::Write("RegisterClassW> no class description");
        return 0;
    }
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    if (!instance)
        instance = wm.programInstance();
    WindowClassRecord* cls = wm.FindClass(className, instance);
    if (!cls || cls->instance != instance) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        win32::Log::Write("UnregisterClassW> class \"%s\" still has %d windows", ClassArgText(className).c_str(),
                          cls->windows);
        return FALSE;
    }
    return wm.RemoveClass(cls) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowClassRecord* cls = wm.FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    FillInfo(*cls, wc);
    return cls->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WNDCLASSEXW ex{};
    BOOL ok = GetClassInfoExW(instance, className, &ex);
    if (!ok)
        return FALSE;
    *wc = WNDCLASSW{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                    ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return ok;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    if (!buffer || maxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(buffer, w->cls->name.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    const WindowClassRecord& c = *w->cls;
    switch (index) {
    case GCLP_MENUNAME:
        return reinterpret_cast<ULONG_PTR>(c.menuResource ? c.menuResource : c.menuName.c_str());
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c.iconSm);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c.wndExtraBytes);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c.clsExtraBytes);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        break;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.clsExtra.size()) {
        ULONG_PTR v = 0;
        std::memcpy(&v, c.clsExtra.data() + index, sizeof(v));
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

DWORD GetClassLongW(HWND hwnd, int index)
{
    if (index >= 0) {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.FindOrFail(hwnd);
        if (!w)
            return 0;
        if (static_cast<size_t>(index) + sizeof(DWORD) > w->cls->clsExtra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        DWORD v = 0;
        std::memcpy(&v, w->cls->clsExtra.data() + index, sizeof(v));
        return v;
    }
    return static_cast<DWORD>(GetClassLongPtrW(hwnd, index));
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return 0;
    WindowClassRecord& c = *w->cls;
    ULONG_PTR old = 0;
    auto swap = [&](auto& field) {
        old = reinterpret_cast<ULONG_PTR>(field);
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(value);
    };
    switch (index) {
    case GCLP_HBRBACKGROUND:
        swap(c.background);
        return old;
    case GCLP_HCURSOR:
        swap(c.cursor);
        return old;
    case GCLP_HICON:
        swap(c.icon);
        return old;
    case GCLP_HICONSM:
        swap(c.iconSm);
        return old;
    case GCLP_WNDPROC:
        swap(c.proc);
        return old;
    case GCL_STYLE:
        old = c.style;
        c.style = static_cast<UINT>(value);
        return old;
    default:
        break;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.clsExtra.size()) {
        std::memcpy(&old, c.clsExtra.data() + index, sizeof(old));
        std::memcpy(c.clsExtra.data() + index, &value, sizeof(value));
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}
