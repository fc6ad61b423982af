#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

struct HWND__;
using HWND = HWND__*;

// The open-file dialog: existing files (one or several) matching the
// patterns, or a folder in folder mode. Run shows the window layer's dialog
// modally; the results are in the program's path form (forward slashes,
// UTF-8), none when the user cancelled or the dialog failed. Main thread.
class CXOpenFileDialog
{
public:
    // Characters the system dialog writes the choice into; a selection that
    // does not fit is refused and gives no result.
    static constexpr uint32_t kBufferCharacters = 1040;

    void SetPatterns(std::vector<CXString> patterns) { m_patterns = std::move(patterns); }
    void SetFolderMode(bool folders) { m_folderMode = folders; }
    void SetMultipleSelection(bool several) { m_multipleSelection = several; }
    // A chosen shortcut is returned as itself, not as its target.
    void SetKeepShortcuts(bool keep) { m_keepShortcuts = keep; }

    void Run();
    CXString GetFirstResult() const { return m_results.empty() ? CXString() : m_results.front(); }
    void CopyResults(std::vector<CXString>& out) const { out = m_results; }
    const std::vector<CXString>& Results() const { return m_results; }

    // The choice the system dialog wrote: the folder before the first name's
    // offset (with its separator for one file, its NUL for several), then
    // each NUL-terminated name until an empty one. Each result is the folder,
    // one "/" and the name.
    static std::vector<CXString> ParseSelection(const char16_t* buffer, uint32_t characters, uint32_t fileOffset);

private:
    std::vector<CXString> m_results;
    CXString m_resultPath;
    std::vector<CXString> m_patterns;
    bool m_folderMode = false;
    bool m_multipleSelection = false;
    bool m_keepShortcuts = false;
};

// The filter block of the file dialogs: one entry, the patterns joined by
// ", " as its description and by ";" as its pattern list ("All Files" and
// "*.*" without patterns), each ended by a NUL, and a final NUL.
std::u16string CXFileDialogFilter(const std::vector<CXString>& patterns);

// The folder picker over the shell's file dialog object: 0 chosen (the
// buffer of 261 characters holds the path, at most 260 and a NUL), 1
// cancelled, -1 failed. initialFolder may be null.
int CXPickFolder(HWND owner, char16_t* buffer, const char16_t* initialFolder);
