#pragma once
// The file dialog behind GetOpenFileNameW, GetSaveFileNameW and the shell's
// file-open object: a folder's entries in a list, a name field, the file
// types, and the checks the caller's flags ask for before a choice is made.

#include <string>
#include <vector>

#include "Win32Dialogs.h"

namespace win32::dialogs {

class FileDialog
{
public:
    enum class Mode
    {
        Open,
        Save,
        Folder
    };

    struct Filter
    {
        std::u16string description;
        std::vector<std::string> patterns; // "*.cdp"; "*" or "*.*" for all
    };

    struct Request
    {
        Mode mode = Mode::Open;
        HWND owner = nullptr;
        std::u16string title;   // empty: "Open", "Save As" or "Select Folder"
        std::u16string okLabel; // empty: "Open", "Save" or "Select Folder"
        std::vector<Filter> filters;
        size_t filterIndex = 0; // 0-based
        std::string folder;     // where it opens; empty or missing: the current folder
        std::u16string name;    // the name field's first text
        std::string defaultExtension;
        DWORD flags = 0; // OFN_ flags
        // Called with the dialog once it is made, before the observer.
        LPOFNHOOKPROC hook = nullptr;
        LPARAM hookData = 0;
    };

    struct Result
    {
        std::string folder;             // absolute, no trailing "/" but for the root
        std::vector<std::string> names; // empty for a folder pick
        size_t filterIndex = 0;
    };

    // False when cancelled or the dialog could not be made.
    static bool Run(const Request& request, Result* result);

    // The entries of a folder the dialog lists: folders (all of them) then the
    // files a filter's patterns match, each group by name without regard to
    // case; hidden (dot) entries only when asked.
    struct Entry
    {
        std::string name;
        bool folder = false;
    };
    static std::vector<Entry> List(const std::string& folder, const std::vector<std::string>& patterns, bool files,
                                   bool hidden);
    // Whether a name matches one of the patterns (case-insensitive, "*.*" is everything).
    static bool Matches(const std::string& name, const std::vector<std::string>& patterns);
    // The names of a name field: one name, or each quoted one when several may be chosen.
    static std::vector<std::string> SplitNames(const std::string& text, bool several);
};

} // namespace win32::dialogs
