// The file dialog's window, listing and choice.

#include "internal/FileDialog.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Win32Controls.h"
#include "Win32Log.h"
#include "internal/CommonDialog.h"

namespace fs = std::filesystem;

namespace win32::dialogs {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 306;
constexpr int kLabelId = 0x0442; // "File name:" / "Folder:"
constexpr int kTypeLabelId = 0x0441;

std::string Normal(const std::string& path)
{
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p.empty() ? std::string("/") : p;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return Normal(name);
    return Normal(folder == "/" ? "/" + name : folder + "/" + name);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(path, ec);
    return !ec && fs::exists(s);
}

std::string Trim(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

bool HasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

class FileDialogWindow final : public DialogHandler
{
public:
    FileDialogWindow(const FileDialog::Request& request, FileDialog::Result* result)
        : request_(request), result_(result)
    {
        filterIndex_ = request.filters.empty() ? 0 : std::min(request.filterIndex, request.filters.size() - 1);
        folder_ = request.folder;
        if (folder_.empty() || folder_[0] != '/' || !IsFolder(folder_)) {
            std::error_code ec;
            folder_ = fs::current_path(ec).string();
            if (ec || folder_.empty())
                folder_.assign(1, '/');
        }
        folder_ = Normal(folder_);
    }

    bool Run()
    {
        const bool folderMode = request_.mode == FileDialog::Mode::Folder;
        std::u16string title = request_.title;
        if (title.empty()) {
            title = folderMode ? u"Select Folder" : request_.mode == FileDialog::Mode::Save ? u"Save As" : u"Open";
        }
        std::u16string ok = request_.okLabel;
        if (ok.empty()) {
            ok = folderMode ? u"Select Folder" : request_.mode == FileDialog::Mode::Save ? u"Save" : u"Open";
        }
        dialog_ = CreateCommonDialog(this, request_.owner, title, kWidth, kHeight);
        if (!dialog_) {
            Log::Write("FileDialog::Run> the dialog could not be made");
            return false;
        }
        AddControl(dialog_, WC_STATICW, u"Look in:", SS_LEFT, 10, 14, 70, 20, -1);
        AddControl(dialog_, WC_STATICW, u"", SS_LEFT | SS_ENDELLIPSIS, 85, 14, 320, 20, stc1);
        AddControl(dialog_, WC_BUTTONW, u"Up", BS_PUSHBUTTON | WS_TABSTOP, 415, 10, 55, 24, psh1);
        list_ = AddControl(dialog_, WC_LISTBOXW, u"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 10, 42, 460,
                           186, lst1);
        AddControl(dialog_, WC_STATICW, folderMode ? u"Folder:" : u"File name:", SS_LEFT, 10, 242, 90, 20, kLabelId);
        edit_ = AddControl(dialog_, WC_EDITW, request_.name, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 105, 238, 270, 24,
                           edt1);
        AddControl(dialog_, WC_BUTTONW, ok, BS_DEFPUSHBUTTON | WS_TABSTOP, 385, 238, 85, 26, IDOK);
        if (!folderMode) {
            AddControl(dialog_, WC_STATICW, u"Files of type:", SS_LEFT, 10, 276, 90, 20, kTypeLabelId);
            types_ = AddControl(dialog_, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 105, 272, 270,
                                200, cmb1);
            for (const FileDialog::Filter& f : request_.filters)
                SendMessageW(types_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
            SendMessageW(types_, CB_SETCURSEL, filterIndex_, 0);
        }
        AddControl(dialog_, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 385, 272, 85, 26, IDCANCEL);
        Relist();
        if (request_.hook)
            request_.hook(dialog_, WM_INITDIALOG, 0, request_.hookData);
        RunModal(dialog_, request_.owner, edit_, &done_);
        dialog_ = nullptr;
        return chosen_;
    }

    bool Handle(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) override
    {
        if (msg != WM_COMMAND)
            return false;
        *result = 0;
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        switch (id) {
        case IDOK:
            Ok();
            return true;
        case IDCANCEL:
            done_ = true;
            return true;
        case psh1:
            Navigate(folder_ == "/" ? folder_ : Normal(fs::path(folder_).parent_path().string()));
            return true;
        case lst1:
            if (code == LBN_SELCHANGE)
                SelectionChanged();
            else if (code == LBN_DBLCLK)
                Open(Selected());
            return true;
        case cmb1:
            if (code == CBN_SELCHANGE) {
                const LRESULT i = SendMessageW(types_, CB_GETCURSEL, 0, 0);
                if (i >= 0 && static_cast<size_t>(i) < request_.filters.size()) {
                    filterIndex_ = static_cast<size_t>(i);
                    typedPatterns_.clear();
                    Relist();
                }
            }
            return true;
        default:
            return false;
        }
    }

private:
    std::vector<std::string> Patterns() const
    {
        if (!typedPatterns_.empty())
            return typedPatterns_;
        if (request_.filters.empty())
            return {"*"};
        return request_.filters[filterIndex_].patterns;
    }

    void Relist()
    {
        const bool folderMode = request_.mode == FileDialog::Mode::Folder;
        entries_ = FileDialog::List(folder_, Patterns(), !folderMode, (request_.flags & OFN_FORCESHOWHIDDEN) != 0);
        SendMessageW(list_, LB_RESETCONTENT, 0, 0);
        for (const FileDialog::Entry& e : entries_) {
            const std::u16string shown = Wide(e.folder ? e.name + "/" : e.name);
            SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        }
        const std::u16string where = Wide(folder_);
        SetWindowTextW(GetDlgItem(dialog_, stc1), where.c_str());
    }

    void Navigate(const std::string& folder)
    {
        if (!IsFolder(folder)) {
            Warn(folder, u"The folder cannot be opened.");
            return;
        }
        folder_ = Normal(folder);
        Relist();
    }

    const FileDialog::Entry* Selected() const
    {
        const LRESULT i = SendMessageW(list_, LB_GETCURSEL, 0, 0);
        if (i < 0 || static_cast<size_t>(i) >= entries_.size())
            return nullptr;
        return &entries_[static_cast<size_t>(i)];
    }

    void SelectionChanged()
    {
        const FileDialog::Entry* e = Selected();
        if (!e)
            return;
        // Files fill the name field; in the folder form, folders do.
        if (e->folder == (request_.mode == FileDialog::Mode::Folder)) {
            const std::u16string name = Wide(e->name);
            SetWindowTextW(edit_, name.c_str());
        }
    }

    void Open(const FileDialog::Entry* e)
    {
        if (!e)
            return;
        if (e->folder) {
            Navigate(Join(folder_, e->name));
            if (request_.mode != FileDialog::Mode::Folder)
                SetWindowTextW(edit_, u"");
            return;
        }
        Ok();
    }

    void Warn(const std::string& what, std::u16string_view message)
    {
        const std::u16string text = Wide(what) + u"\n" + std::u16string(message);
        const std::u16string title = WindowText(dialog_);
        MessageBoxW(dialog_, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
    }

    void Ok()
    {
        const std::string text = Trim(Narrow(WindowText(edit_)));
        const FileDialog::Entry* selected = Selected();
        if (request_.mode == FileDialog::Mode::Folder) {
            std::string chosen = folder_;
            if (!text.empty())
                chosen = Join(folder_, text);
            else if (selected && selected->folder)
                chosen = Join(folder_, selected->name);
            if (!IsFolder(chosen)) {
                Warn(chosen, u"Path does not exist.\nCheck the path and try again.");
                return;
            }
            Choose(Normal(chosen), {});
            return;
        }
        if (text.empty()) {
            if (selected && selected->folder)
                Open(selected);
            return;
        }
        const bool several = (request_.flags & OFN_ALLOWMULTISELECT) && request_.mode == FileDialog::Mode::Open;
        const std::vector<std::string> names = FileDialog::SplitNames(text, several);
        if (names.empty())
            return;
        if (names.size() > 1) {
            ChooseSeveral(names);
            return;
        }
        const std::string& name = names[0];
        if (HasWildcard(name)) {
            // A typed pattern lists what it matches.
            typedPatterns_ = {name};
            Relist();
            SetWindowTextW(edit_, u"");
            return;
        }
        std::string path = Join(folder_, name);
        if (IsFolder(path)) {
            Navigate(path);
            SetWindowTextW(edit_, u"");
            return;
        }
        const std::string leaf = fs::path(path).filename().string();
        if (request_.mode == FileDialog::Mode::Save && !request_.defaultExtension.empty() &&
            leaf.find('.') == std::string::npos) {
            path += "." + request_.defaultExtension;
        }
        const std::string parent = Normal(fs::path(path).parent_path().string());
        if (!IsFolder(parent)) {
            Warn(parent, u"Path does not exist.\nCheck the path and try again.");
            return;
        }
        const bool exists = Exists(path);
        if ((request_.flags & OFN_FILEMUSTEXIST) && !exists) {
            Warn(fs::path(path).filename().string(), u"File not found.\nCheck the file name and try again.");
            return;
        }
        if (request_.mode == FileDialog::Mode::Save && (request_.flags & OFN_OVERWRITEPROMPT) && exists) {
            const std::u16string q =
                Wide(fs::path(path).filename().string()) + u" already exists.\nDo you want to replace it?";
            const std::u16string title = WindowText(dialog_);
            // No is the default: a stray Enter never replaces a file.
            if (MessageBoxW(dialog_, q.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                return;
        }
        if (!(request_.flags & OFN_NODEREFERENCELINKS)) {
            // A chosen link stands for what it points at.
            std::error_code ec;
            if (fs::is_symlink(path, ec)) {
                const fs::path target = fs::canonical(path, ec);
                if (!ec)
                    path = target.string();
            }
        }
        Choose(Normal(fs::path(path).parent_path().string()), {fs::path(path).filename().string()});
    }

    void ChooseSeveral(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) {
            if (n.find('/') != std::string::npos || n == "." || n == ".." || HasWildcard(n)) {
                Warn(n, u"The file name is not valid.");
                return;
            }
            if ((request_.flags & OFN_FILEMUSTEXIST) && !Exists(Join(folder_, n))) {
                Warn(n, u"File not found.\nCheck the file name and try again.");
                return;
            }
        }
        Choose(folder_, names);
    }

    void Choose(const std::string& folder, std::vector<std::string> names)
    {
        result_->folder = folder;
        result_->names = std::move(names);
        result_->filterIndex = filterIndex_;
        chosen_ = true;
        done_ = true;
    }

    const FileDialog::Request& request_;
    FileDialog::Result* result_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    HWND types_ = nullptr;
    std::string folder_;
    size_t filterIndex_ = 0;
    std::vector<std::string> typedPatterns_;
    std::vector<FileDialog::Entry> entries_;
    bool done_ = false;
    bool chosen_ = false;
};

} // namespace

bool FileDialog::Run(const Request& request, Result* result)
{
    if (!result)
        return false;
    *result = Result{};
    FileDialogWindow window(request, result);
    return window.Run();
}

bool FileDialog::Matches(const std::string& name, const std::vector<std::string>& patterns)
{
    for (const std::string& p : patterns) {
        if (p == "*" || p == "*.*")
            return true;
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
            return true;
    }
    return false;
}

std::vector<FileDialog::Entry> FileDialog::List(const std::string& folder, const std::vector<std::string>& patterns,
                                                bool files, bool hidden)
{
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        Log::Write("FileDialog::List> %s cannot be listed: %s", folder.c_str(), ec.message().c_str());
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (!hidden && !name.empty() && name[0] == '.')
            continue;
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        if (isFolder)
            out.push_back(Entry{name, true});
        else if (files && Matches(name, patterns))
            out.push_back(Entry{name, false});
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return a.folder;
        const int c = strcasecmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

std::vector<std::string> FileDialog::SplitNames(const std::string& text, bool several)
{
    const std::string t = Trim(text);
    if (t.empty())
        return {};
    if (!several || t[0] != '"') {
        // A lone quoted name loses its quotes.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"' && t.find('"', 1) == t.size() - 1)
            return {t.substr(1, t.size() - 2)};
        return {t};
    }
    std::vector<std::string> names;
    size_t i = 0;
    while (i < t.size()) {
        const size_t open = t.find('"', i);
        if (open == std::string::npos)
            break;
        const size_t close = t.find('"', open + 1);
        if (close == std::string::npos) {
            names.push_back(t.substr(open + 1));
            break;
        }
        if (close > open + 1)
            names.push_back(t.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    // The same file named twice is chosen once.
    std::vector<std::string> unique;
    for (const std::string& n : names) {
        if (std::find(unique.begin(), unique.end(), n) == unique.end())
            unique.push_back(n);
    }
    return unique;
}

} // namespace win32::dialogs
