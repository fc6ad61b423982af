// Drop targets, the data object of a file drop, and DROPFILES blocks.

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Win32.h"
#include "Win32Clipboard.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "clipboard/FileDrop.h"

namespace {

std::mutex& TargetsMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::unordered_map<HWND, IDropTarget*>& Targets()
{
    static auto* t = new std::unordered_map<HWND, IDropTarget*>;
    return *t;
}

// The data object of one drop: CF_HDROP in global memory, content aspect.
class FileData final : public IDataObject
{
public:
    explicit FileData(std::vector<std::u16string> names, POINT client) : names_(std::move(names)), client_(client) {}
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override
    {
        const ULONG left = --count_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const HRESULT ok = QueryGetData(format);
        if (ok != S_OK)
            return ok;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = win32::FileDrop::MakeBlock(client_, names_);
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP || (format->dwAspect && format->dwAspect != DVASPECT_CONTENT))
            return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        return S_OK;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override
    {
        if (formats)
            *formats = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~FileData() = default;
    std::vector<std::u16string> names_;
    POINT client_;
    ULONG count_ = 1;
};

// Valid UTF-8 only (the converter's replacement character would change the name).
bool ValidText(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size() || c == 0)
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        }
        i += n;
    }
    return true;
}

} // namespace

namespace win32 {

HANDLE FileDrop::MakeBlock(POINT client, const std::vector<std::u16string>& names)
{
    size_t chars = 1;
    for (const auto& n : names)
        chars += n.size() + 1;
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * 2);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    DROPFILES df{sizeof(DROPFILES), client, FALSE, TRUE};
    std::memcpy(p, &df, sizeof(df));
    size_t at = sizeof(DROPFILES);
    for (const auto& n : names) {
        std::memcpy(p + at, n.c_str(), (n.size() + 1) * 2);
        at += (n.size() + 1) * 2;
    }
    GlobalUnlock(h);
    return h;
}

DWORD FileDrop::Deliver(POINT screen, const std::vector<std::string>& paths)
{
    std::vector<std::u16string> names;
    for (const std::string& p : paths) {
        if (!ValidText(p) || p.empty() || p[0] != '/') {
            Log::Write("FileDrop::Deliver> a dropped name that is not an absolute path in valid text is left out");
            continue;
        }
        names.push_back(detail::FromUtf8(p));
    }
    if (names.empty())
        return DROPEFFECT_NONE;
    IDropTarget* target = nullptr;
    HWND at = WindowFromPoint(screen);
    HWND accepting = nullptr;
    for (HWND w = at; w && !target; w = GetAncestor(w, GA_PARENT)) {
        {
            std::lock_guard<std::mutex> lock(TargetsMutex());
            auto it = Targets().find(w);
            if (it != Targets().end()) {
                target = it->second;
                target->AddRef();
                break;
            }
        }
        if (!accepting && (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
            accepting = w;
        if (w == GetDesktopWindow())
            break;
    }
    if (!target) {
        if (!accepting)
            return DROPEFFECT_NONE;
        POINT client = screen;
        ScreenToClient(accepting, &client);
        PostMessageW(accepting, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeBlock(client, names)), 0);
        return DROPEFFECT_COPY;
    }
    POINT client = screen;
    ScreenToClient(at, &client);
    auto* data = new FileData(std::move(names), client);
    const POINTL pt{screen.x, screen.y};
    DWORD effect = DROPEFFECT_COPY;
    if (target->DragEnter(data, MK_LBUTTON, pt, &effect) == S_OK && effect != DROPEFFECT_NONE) {
        effect = DROPEFFECT_COPY;
        target->DragOver(MK_LBUTTON, pt, &effect);
    }
    if (effect != DROPEFFECT_NONE) {
        effect = DROPEFFECT_COPY;
        if (target->Drop(data, 0, pt, &effect) != S_OK)
            effect = DROPEFFECT_NONE;
    } else {
        target->DragLeave();
    }
    data->Release();
    target->Release();
    return effect;
}

} // namespace win32

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target)
{
    if (!target)
        return E_INVALIDARG;
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    std::lock_guard<std::mutex> lock(TargetsMutex());
    auto& t = Targets();
    if (t.count(hwnd))
        return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    t[hwnd] = target;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd)
{
    IDropTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(TargetsMutex());
        auto it = Targets().find(hwnd);
        if (it == Targets().end())
            return DRAGDROP_E_NOTREGISTERED;
        target = it->second;
        Targets().erase(it);
    }
    target->Release();
    return S_OK;
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{};
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    const size_t total = GlobalSize(drop);
    auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
    if (!p || total < sizeof(DROPFILES)) {
        if (p)
            GlobalUnlock(drop);
        return 0;
    }
    DROPFILES df;
    std::memcpy(&df, p, sizeof(df));
    std::vector<std::u16string> names;
    if (df.pFiles >= sizeof(DROPFILES) && df.pFiles <= total) {
        size_t at = df.pFiles;
        const size_t unit = df.fWide ? 2 : 1;
        while (at + unit <= total) {
            std::u16string name;
            std::string narrow;
            bool ended = false;
            while (at + unit <= total) {
                char16_t c = 0;
                if (df.fWide)
                    std::memcpy(&c, p + at, 2);
                else
                    c = char16_t(p[at]);
                at += unit;
                if (c == 0) {
                    ended = true;
                    break;
                }
                if (df.fWide)
                    name.push_back(c);
                else
                    narrow.push_back(char(c));
            }
            if (!df.fWide)
                name = win32::detail::FromUtf8(narrow);
            if (!ended || name.empty())
                break; // the list's closing NUL, or a name cut off by the block's end
            names.push_back(std::move(name));
        }
    }
    GlobalUnlock(drop);
    if (index == 0xFFFFFFFF)
        return UINT(names.size());
    if (index >= names.size())
        return 0;
    const std::u16string& n = names[index];
    if (buffer && size > 0) {
        const size_t count = std::min(n.size(), size_t(size - 1));
        std::memcpy(buffer, n.data(), count * 2);
        buffer[count] = 0;
        return UINT(count);
    }
    return UINT(n.size());
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
    if (!p || !point || GlobalSize(drop) < sizeof(DROPFILES)) {
        if (p)
            GlobalUnlock(drop);
        return FALSE;
    }
    DROPFILES df;
    std::memcpy(&df, p, sizeof(df));
    GlobalUnlock(drop);
    *point = df.pt;
    return df.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop)
{
    GlobalFree(drop);
}
