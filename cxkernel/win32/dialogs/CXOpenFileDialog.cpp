/*
 * Shows the system's open-file or folder dialog and turns the choice into a list of paths. Run
 * clears the earlier results, then either asks CXPickFolder for one folder or fills an
 * OPENFILENAMEW, whose filter comes from CXFileDialogFilter and whose buffer is taken apart by
 * ParseSelection. Text goes to the system as UTF-16 and comes back through the path conversion. A
 * cancelled or failed dialog leaves the results empty.
 */
#include "dialogs/CXOpenFileDialog.h"

#include "Win32.h"
#include "Win32Dialogs.h"
#include "paths/CXPath.h"

#include <cstring>
#include <string>

namespace cxopenfiledialog {

std::u16string Wide(const CXString& text)
{
    return std::u16string(CXString::EncodeUTF16(text.Text() ? text.Text() : "").WideText());
}

CXString ProgramPath(const char16_t* units, size_t count)
{
    // The program's path form stops at the first NUL.
    const std::u16string text(units, count);
    return CXPathFromNative(text.c_str());
}

} // namespace cxopenfiledialog

std::u16string CXFileDialogFilter(const std::vector<CXString>& patterns)
{
    using cxopenfiledialog::Wide;
    std::u16string block;
    if (patterns.empty()) {
        block = u"All Files";
        // Added as a character, because appending the literal u"\0" would stop at its first NUL
        // and add nothing.
        block.push_back(u'\0');
        block += u"*.*";
    } else {
        std::u16string description;
        std::u16string list;
        for (size_t i = 0; i < patterns.size(); ++i) {
            description += (i ? u", " : u"") + Wide(patterns[i]);
            list += (i ? u";" : u"") + Wide(patterns[i]);
        }
        // Patterns *.txt and *.log give "*.txt, *.log", a NUL, "*.txt;*.log" and two NULs.
        block = description;
        block.push_back(u'\0');
        block += list;
    }
    block.push_back(u'\0');
    block.push_back(u'\0');
    return block;
}

std::vector<CXString> CXOpenFileDialog::ParseSelection(const char16_t* buffer, uint32_t characters, uint32_t fileOffset)
{
    std::vector<CXString> results;
    if (!buffer || fileOffset == 0 || fileOffset >= characters)
        return results;
    // The folder: up to the offset, without the NUL that ends it for several.
    size_t folderLength = fileOffset;
    while (folderLength > 0 && buffer[folderLength - 1] == u'\0')
        --folderLength;
    const CXString folder = cxopenfiledialog::ProgramPath(buffer, folderLength);
    const std::string folderText(folder.Text() ? folder.Text() : "");
    // With several files the buffer holds C:\Docs, a NUL, a.txt, a NUL, b.txt and two NULs, and
    // the offset is 8; the results are C:/Docs/a.txt and C:/Docs/b.txt. For the single file
    // C:\Docs\a.txt the offset is 8 as well, but the folder keeps its separator, so no second "/"
    // is added.
    uint32_t at = fileOffset;
    while (at < characters && buffer[at] != u'\0') {
        uint32_t end = at;
        while (end < characters && buffer[end] != u'\0')
            ++end;
        const CXString name = cxopenfiledialog::ProgramPath(buffer + at, end - at);
        std::string path = folderText;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name.Text() ? name.Text() : "";
        results.emplace_back(path.c_str());
        // Steps over the NUL. A further NUL there ends the list, and a name that runs to the end
        // of the buffer ends it too, because at is then past characters.
        at = end + 1;
    }
    return results;
}

void CXOpenFileDialog::Run()
{
    m_resultPath = CXString();
    m_results.clear();
    if (m_folderMode) {
        char16_t folder[261] = {};
        if (CXPickFolder(nullptr, folder, nullptr) == 0)
            m_results.push_back(CXPathFromNative(folder));
        return;
    }
    std::u16string buffer(kBufferCharacters, u'\0');
    // Kept in a local because ofn stores just the pointer, which has to stay valid until the
    // dialog returns.
    const std::u16string filter = CXFileDialogFilter(m_patterns);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = kBufferCharacters;
    // OFN_EXPLORER makes a multiple selection come back as names separated by NULs, the form
    // ParseSelection reads.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (m_multipleSelection)
        ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (m_keepShortcuts)
        ofn.Flags |= OFN_NODEREFERENCELINKS;
    if (!GetOpenFileNameW(&ofn))
        return;
    m_results = ParseSelection(buffer.data(), kBufferCharacters, ofn.nFileOffset);
}

int CXPickFolder(HWND owner, char16_t* buffer, const char16_t* initialFolder)
{
    if (!buffer)
        return -1;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFileOpenDialog* picker = nullptr;
    if (CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                         reinterpret_cast<void**>(&picker)) != S_OK ||
        !picker)
        return -1;
    // Stays -1 until a folder is copied or the user cancels, so the failing steps below need no
    // handling of their own.
    int result = -1;
    DWORD options = 0;
    // The present options are read first and the folder flag is added to them, which keeps the
    // picker's defaults.
    if (picker->GetOptions(&options) == S_OK && picker->SetOptions(options | FOS_PICKFOLDERS) == S_OK &&
        picker->SetTitle(u"Select a Folder") == S_OK) {
        bool ready = true;
        if (initialFolder) {
            // Clears the state the system remembers for this dialog, as a recently used folder
            // would win over the default folder set below.
            picker->ClearClientData();
            IShellItem* start = nullptr;
            if (SHCreateItemFromParsingName(initialFolder, nullptr, IID_IShellItem, reinterpret_cast<void**>(&start)) ==
                    S_OK &&
                start) {
                picker->SetDefaultFolder(start);
                start->Release();
            } else {
                // A start folder that cannot be resolved means the dialog is not shown and the
                // result is -1.
                ready = false;
            }
        }
        if (ready) {
            const HRESULT shown = picker->Show(owner);
            if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
                result = 1;
            } else if (shown == S_OK) {
                IShellItem* chosen = nullptr;
                LPWSTR path = nullptr;
                if (picker->GetResult(&chosen) == S_OK && chosen &&
                    chosen->GetDisplayName(SIGDN_FILESYSPATH, &path) == S_OK && path) {
                    size_t length = 0;
                    while (length < 260 && path[length] != u'\0')
                        ++length;
                    std::memcpy(buffer, path, length * sizeof(char16_t));
                    buffer[length] = u'\0';
                    // Written whatever the length of the path, so the buffer needs all 261
                    // characters even for a short one.
                    buffer[260] = u'\0';
                    CoTaskMemFree(path);
                    result = 0;
                }
                if (chosen)
                    chosen->Release();
            }
        }
    }
    picker->Release();
    return result;
}
