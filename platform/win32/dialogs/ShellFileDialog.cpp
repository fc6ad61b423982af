// The shell's items and its file-open dialog object, over the file dialog.
// The object is made through CoCreateInstance with CLSID_FileOpenDialog; its
// folder-picking form (FOS_PICKFOLDERS) is how folders are chosen.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "Win32Dialogs.h"
#include "Win32Log.h"
#include "internal/CommonDialog.h"
#include "internal/FileDialog.h"
#include "internal/MessageBoxDialog.h"

namespace fs = std::filesystem;
using win32::dialogs::FileDialog;

namespace {

// Lets a program pick a file or folder through COM objects while FileDialog::Run does the real
// work. The setters store copies of what they are given, Show turns those into one request and
// wraps the choice in a ShellItem, and GetResult hands out a counted reference to it. Static
// initialisation registers the dialog's maker, which is how CoCreateInstance reaches it. Names for
// callers are built here in CoTaskMemAlloc memory, which they must free with CoTaskMemFree.
LPWSTR TaskText(const std::u16string& text)
{
    // One unit more than the text, for the terminator: "a.cdp" takes (5 + 1) * 2 = 12 bytes.
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

class ShellItem final : public IShellItem
{
public:
    explicit ShellItem(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellItem) {
            *object = static_cast<IShellItem*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Works the parent out from the text alone: "/home/x" gives "/home", and "/home" gives "/".
    // The root has no parent and fails with *parent left null. The new item's first reference
    // passes to the caller.
    HRESULT GetParent(IShellItem** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (path_ == "/")
            return E_FAIL;
        std::string up = fs::path(path_).parent_path().string();
        *parent = new ShellItem(up.empty() ? std::string("/") : up);
        return S_OK;
    }

    HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) override
    {
        if (!name)
            return E_POINTER;
        std::string text = path_;
        if (kind == SIGDN_NORMALDISPLAY || kind == SIGDN_PARENTRELATIVEPARSING) {
            // The root has no filename part, so its short name falls back to "/" instead of an
            // empty text.
            const std::string leaf = fs::path(path_).filename().string();
            text = leaf.empty() ? path_ : leaf;
        } else if (kind != SIGDN_FILESYSPATH && kind != SIGDN_DESKTOPABSOLUTEPARSING) {
            *name = nullptr;
            return E_INVALIDARG;
        }
        *name = TaskText(win32::dialogs::Wide(text));
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Private, so outside code can end an item only through Release.
    ~ShellItem() = default;

    std::string path_;
    // Starts at one for whoever made the item, so no AddRef is due after new.
    std::atomic<ULONG> refs_{1};
};

std::string ItemPath(IShellItem* item)
{
    // Only our own items reach here: no other code makes shell items.
    return item ? static_cast<ShellItem*>(item)->Path() : std::string();
}

class FileOpenDialog final : public IFileOpenDialog
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // The interfaces form a single chain of bases, so one pointer serves all four ids.
        if (riid == IID_IUnknown || riid == IID_IModalWindow || riid == IID_IFileDialog ||
            riid == IID_IFileOpenDialog) {
            *object = static_cast<IFileOpenDialog*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Runs the dialog and returns once it has closed. The old result is dropped before the run, so
    // after a cancel GetResult fails instead of answering with an earlier choice. A bad owner is
    // turned away sooner and leaves the old result in place.
    HRESULT Show(HWND owner) override
    {
        if (owner && !IsWindow(owner))
            return E_INVALIDARG;
        SetResult(nullptr);
        FileDialog::Request request;
        request.mode = (options_ & FOS_PICKFOLDERS) ? FileDialog::Mode::Folder : FileDialog::Mode::Open;
        request.owner = owner;
        request.title = title_;
        request.okLabel = okLabel_;
        request.filters = filters_;
        // The interface counts types from 1 and FileDialog from 0: 2 becomes 1, while 1 and the
        // initial 0 both become 0. A successful run adds the one back.
        request.filterIndex = filterIndex_ ? filterIndex_ - 1 : 0;
        // SetFolder wins over SetDefaultFolder; with neither, the empty path makes FileDialog open
        // in the current folder.
        request.folder = !folder_.empty() ? folder_ : defaultFolder_;
        request.name = fileName_;
        request.flags = OFN_EXPLORER;
        if (options_ & FOS_FILEMUSTEXIST)
            request.flags |= OFN_FILEMUSTEXIST;
        if (options_ & FOS_PATHMUSTEXIST)
            request.flags |= OFN_PATHMUSTEXIST;
        if (options_ & FOS_NODEREFERENCELINKS)
            request.flags |= OFN_NODEREFERENCELINKS;
        FileDialog::Result result;
        if (!FileDialog::Run(request, &result))
            return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        std::string chosen = result.folder;
        // A folder pick has no names, so the folder itself is the answer. The root needs its own
        // case: joining "/" and "etc" with another slash would give "//etc".
        if (!result.names.empty())
            chosen = result.folder == "/" ? "/" + result.names[0] : result.folder + "/" + result.names[0];
        SetResult(new ShellItem(chosen));
        filterIndex_ = static_cast<UINT>(result.filterIndex + 1);
        return S_OK;
    }

    // Replaces the whole earlier list. A null pattern text stands for "*", and a null name leaves
    // the description empty.
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override
    {
        if (count && !types)
            return E_INVALIDARG;
        filters_.clear();
        for (UINT i = 0; i < count; ++i) {
            FileDialog::Filter f;
            if (types[i].pszName)
                f.description = types[i].pszName;
            std::string spec = types[i].pszSpec ? win32::dialogs::Narrow(types[i].pszSpec) : std::string("*");
            size_t start = 0;
            // "*.cdp;*.cdp2" (12 characters) is cut at 0 to 5 and 6 to 12; start then becomes 13
            // and ends the loop. Empty pieces, as in "a;;b", are skipped.
            while (start <= spec.size()) {
                size_t end = spec.find(';', start);
                if (end == std::string::npos)
                    end = spec.size();
                if (end > start)
                    f.patterns.push_back(spec.substr(start, end - start));
                start = end + 1;
            }
            filters_.push_back(std::move(f));
        }
        return S_OK;
    }
    HRESULT SetFileTypeIndex(UINT index) override
    {
        filterIndex_ = index;
        return S_OK;
    }
    HRESULT GetFileTypeIndex(UINT* index) override
    {
        if (!index)
            return E_POINTER;
        *index = filterIndex_;
        return S_OK;
    }
    HRESULT SetOptions(DWORD options) override
    {
        options_ = options;
        return S_OK;
    }
    HRESULT GetOptions(DWORD* options) override
    {
        if (!options)
            return E_POINTER;
        *options = options_;
        return S_OK;
    }
    HRESULT SetDefaultFolder(IShellItem* folder) override
    {
        if (!folder)
            return E_INVALIDARG;
        defaultFolder_ = ItemPath(folder);
        return S_OK;
    }
    HRESULT SetFolder(IShellItem* folder) override
    {
        if (!folder)
            return E_INVALIDARG;
        folder_ = ItemPath(folder);
        return S_OK;
    }
    HRESULT SetFileName(LPCWSTR name) override
    {
        fileName_ = name ? name : u"";
        return S_OK;
    }
    HRESULT SetTitle(LPCWSTR title) override
    {
        title_ = title ? title : u"";
        return S_OK;
    }
    HRESULT SetOkButtonLabel(LPCWSTR text) override
    {
        okLabel_ = text ? text : u"";
        return S_OK;
    }
    HRESULT SetDefaultExtension(LPCWSTR) override { return S_OK; }
    // The caller gets a reference of its own to release, while the dialog keeps the one it holds.
    // Before a successful Show, *item is null and the answer is E_UNEXPECTED.
    HRESULT GetResult(IShellItem** item) override
    {
        if (!item)
            return E_POINTER;
        *item = result_;
        if (!result_)
            return E_UNEXPECTED;
        result_->AddRef();
        return S_OK;
    }
    // The dialog keeps no state between programs' runs, so there is none to clear.
    HRESULT ClearClientData() override { return S_OK; }

    // The new dialog holds one reference and QueryInterface adds the caller's, so Release leaves
    // exactly that one. For an unknown riid nothing was added, and the same Release destroys the
    // dialog.
    static HRESULT Make(REFIID riid, void** object)
    {
        auto* dialog = new FileOpenDialog();
        const HRESULT hr = dialog->QueryInterface(riid, object);
        dialog->Release();
        return hr;
    }

private:
    ~FileOpenDialog() { SetResult(nullptr); }

    // Takes over the reference the caller passes in, without an AddRef; a new ShellItem already
    // carries it.
    void SetResult(IShellItem* item)
    {
        if (result_)
            result_->Release();
        result_ = item;
    }

    std::atomic<ULONG> refs_{1};
    DWORD options_ = FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    std::u16string title_;
    std::u16string okLabel_;
    std::u16string fileName_;
    std::string folder_;
    std::string defaultFolder_;
    std::vector<FileDialog::Filter> filters_;
    UINT filterIndex_ = 0;
    // Owns one reference, or is null when there is no choice to hand out.
    IShellItem* result_ = nullptr;
};

} // namespace

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void*, REFIID riid, void** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (!path)
        return E_INVALIDARG;
    size_t n = 0;
    // The scan is bounded, so text without a terminator is not read beyond 32768 characters.
    while (n < 32768 && path[n])
        ++n;
    std::string p = win32::dialogs::Narrow(std::u16string_view(path, n));
    std::error_code ec;
    // With an error_code, exists answers false on a failed lookup instead of throwing.
    if (p.empty() || p[0] != '/' || !fs::exists(p, ec)) {
        win32::Log::Write("SHCreateItemFromParsingName> %s names nothing", p.c_str());
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    p = fs::path(p).lexically_normal().string();
    // "/a/./b/../c/" normalises to "/a/c/", and the last slash must go too: with it, ShellItem
    // would find an empty leaf name and take "/a/c" as its own parent. The size check keeps the
    // root's only slash.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto* made = new ShellItem(p);
    const HRESULT hr = made->QueryInterface(riid, item);
    // Drops the maker's reference; if riid was refused, this destroys the item and *item stays
    // null.
    made->Release();
    return hr;
}

// The link keeps this unit, and with it the class's registration, through this name.
extern "C" const int Win32DialogClassesLinked = 1;

namespace {

// Its one global object does the registering from its constructor, during static initialisation.
struct Registrar
{
    Registrar()
    {
        win32::RegisterComClass(CLSID_FileOpenDialog, &FileOpenDialog::Make);
        win32::dialogs::InstallMessageBoxDialog();
    }
} g_registrar;

} // namespace
