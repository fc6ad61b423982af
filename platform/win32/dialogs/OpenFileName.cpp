// GetOpenFileNameW and GetSaveFileNameW: the structure read into a request
// for the file dialog and the choice written back in the buffer layouts
// Windows code splits.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Win32Dialogs.h"
#include "Win32Log.h"
#include "internal/CommonDialog.h"
#include "internal/FileDialog.h"

namespace fs = std::filesystem;
using win32::dialogs::FileDialog;

namespace {

thread_local DWORD t_lastError = 0;

// A text of at most limit characters that may lack its NUL.
std::u16string Bounded(LPCWSTR text, size_t limit)
{
    if (!text)
        return {};
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return std::u16string(text, n);
}

// Every caller's text is bounded by this many characters, past which it is cut.
constexpr size_t kTextLimit = 32768;

std::vector<std::string> SplitPatterns(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string p = list.substr(start, end - start);
        const size_t a = p.find_first_not_of(' ');
        const size_t b = p.find_last_not_of(' ');
        if (a != std::string::npos)
            out.push_back(p.substr(a, b - a + 1));
        start = end + 1;
    }
    return out;
}

// Pairs of description and patterns, up to the empty description.
std::vector<FileDialog::Filter> ReadFilters(LPCWSTR block)
{
    std::vector<FileDialog::Filter> out;
    if (!block)
        return out;
    size_t i = 0;
    while (i < kTextLimit && block[i]) {
        const std::u16string description = Bounded(block + i, kTextLimit - i);
        i += description.size() + 1;
        if (i >= kTextLimit)
            break;
        const std::u16string patterns = Bounded(block + i, kTextLimit - i);
        i += patterns.size() + 1;
        out.push_back(FileDialog::Filter{description, SplitPatterns(win32::dialogs::Narrow(patterns))});
    }
    return out;
}

// The extension without the "*." or "." a pattern or a careless caller gives it.
std::string CleanExtension(const std::u16string& ext)
{
    std::string e = win32::dialogs::Narrow(ext);
    if (e.rfind("*.", 0) == 0)
        e.erase(0, 2);
    while (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    if (e.find_first_of("*?/;") != std::string::npos || e == "*")
        return {};
    return e;
}

bool Fail(DWORD code, const char* why)
{
    t_lastError = code;
    win32::Log::Write("GetOpenFileNameW> %s", why);
    return false;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, FileDialog::Mode mode)
{
    t_lastError = 0;
    if (!ofn)
        return Fail(CDERR_INITIALIZATION, "no structure");
    if (ofn->lStructSize != sizeof(OPENFILENAMEW))
        return Fail(CDERR_STRUCTSIZE, "the structure's size is wrong");
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
        return Fail(CDERR_INITIALIZATION, "no file buffer");
    if (ofn->hwndOwner && !IsWindow(ofn->hwndOwner))
        return Fail(CDERR_DIALOGFAILURE, "the owner is not a window");

    FileDialog::Request request;
    request.mode = mode;
    request.owner = ofn->hwndOwner;
    request.title = Bounded(ofn->lpstrTitle, kTextLimit);
    request.filters = ReadFilters(ofn->lpstrFilter);
    request.filterIndex = ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0;
    request.flags = ofn->Flags;
    if (mode == FileDialog::Mode::Save && ofn->lpstrDefExt)
        request.defaultExtension = CleanExtension(Bounded(ofn->lpstrDefExt, kTextLimit));
    if (ofn->Flags & OFN_ENABLEHOOK) {
        request.hook = ofn->lpfnHook;
        request.hookData = reinterpret_cast<LPARAM>(ofn);
    }
    // The buffer's first text is a name, or a path whose folder the dialog opens in.
    const std::string initial = win32::dialogs::Narrow(Bounded(ofn->lpstrFile, ofn->nMaxFile));
    std::string folder = win32::dialogs::Narrow(Bounded(ofn->lpstrInitialDir, kTextLimit));
    std::string name = initial;
    const size_t slash = initial.rfind('/');
    if (slash != std::string::npos && !initial.empty() && initial[0] == '/') {
        std::error_code ec;
        const std::string part = slash == 0 ? "/" : initial.substr(0, slash);
        if (fs::is_directory(part, ec)) {
            folder = part;
            name = initial.substr(slash + 1);
        }
    }
    request.folder = folder;
    request.name = win32::dialogs::Wide(name);

    FileDialog::Result result;
    if (!FileDialog::Run(request, &result))
        return FALSE;

    // Lay the choice out in the caller's buffer.
    std::u16string out;
    WORD fileOffset = 0;
    WORD extension = 0;
    const std::u16string folderText = win32::dialogs::Wide(result.folder);
    if (result.names.size() > 1) {
        out = folderText;
        out.push_back(u'\0');
        const size_t offset = out.size();
        for (const std::string& n : result.names) {
            out += win32::dialogs::Wide(n);
            out.push_back(u'\0');
        }
        out.push_back(u'\0');
        if (offset > 0xFFFF)
            return Fail(FNERR_BUFFERTOOSMALL, "the choice is too long to describe");
        fileOffset = static_cast<WORD>(offset);
    } else {
        out = folderText;
        if (out.empty() || out.back() != u'/')
            out.push_back(u'/');
        const size_t offset = out.size();
        const std::u16string leaf = win32::dialogs::Wide(result.names.empty() ? std::string() : result.names[0]);
        out += leaf;
        const size_t dot = leaf.rfind(u'.');
        size_t ext = out.size(); // no extension: the NUL's offset
        if (dot != std::u16string::npos)
            ext = dot + 1 == leaf.size() ? 0 : offset + dot + 1;
        if (out.size() > 0xFFFF)
            return Fail(FNERR_BUFFERTOOSMALL, "the choice is too long to describe");
        fileOffset = static_cast<WORD>(offset);
        extension = static_cast<WORD>(ext);
        out.push_back(u'\0');
        if (ofn->Flags & OFN_ALLOWMULTISELECT)
            out.push_back(u'\0'); // the list's end, for callers that walk it
    }
    if (out.size() > ofn->nMaxFile) {
        // Windows code reads the size it needs from the buffer's first character.
        ofn->lpstrFile[0] = static_cast<char16_t>(std::min<size_t>(out.size(), 0xFFFF));
        t_lastError = FNERR_BUFFERTOOSMALL;
        win32::Log::Write("GetOpenFileNameW> the choice needs %zu characters, the buffer holds %u", out.size(),
                          static_cast<unsigned>(ofn->nMaxFile));
        return FALSE;
    }
    std::copy(out.begin(), out.end(), ofn->lpstrFile);
    ofn->nFileOffset = fileOffset;
    ofn->nFileExtension = extension;
    ofn->nFilterIndex = static_cast<DWORD>(result.filterIndex + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        const std::u16string title = win32::dialogs::Wide(result.names.empty() ? std::string() : result.names[0]);
        const size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(n), ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn)
{
    return RunFileDialog(ofn, FileDialog::Mode::Open);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn)
{
    return RunFileDialog(ofn, FileDialog::Mode::Save);
}

DWORD CommDlgExtendedError()
{
    return t_lastError;
}
