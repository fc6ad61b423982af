/*
 * Asks where to save a file and returns the chosen path as UTF-8. Run first looks for an installed
 * answerer and returns its answer; otherwise it converts path, title and extensions to UTF-16,
 * shows the system dialog and converts the choice back. The answerer is shared by all instances
 * and guarded by a mutex.
 */
#include "dialogs/CXSaveFileDialog.h"

#include "Win32Dialogs.h"
#include "Win32System.h"

#include <mutex>
#include <string>

namespace {

std::mutex g_answererLock;
CXSaveFileDialog::Answerer g_answerer;

std::u16string Wide(const std::string& text)
{
    if (text.empty())
        return std::u16string();
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    if (n <= 0)
        return std::u16string();
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const char16_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // Given -1, the count includes the terminating NUL: 1 means an empty string, and the NUL is
    // cut off again below.
    if (n <= 1)
        return std::string();
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(size_t(n - 1));
    return text;
}

} // namespace

CXSaveFileDialog::CXSaveFileDialog(const CXString& defaultPath, const CXString& title, std::vector<CXString> extensions)
    : m_defaultPath(defaultPath), m_title(title), m_extensions(std::move(extensions))
{
}

void CXSaveFileDialog::SetAnswerer(Answerer answerer)
{
    std::lock_guard<std::mutex> hold(g_answererLock);
    g_answerer = std::move(answerer);
}

CXString CXSaveFileDialog::Run() const
{
    Answerer answerer;
    {
        // Copied under the lock but called after it is released, so an answerer may itself call
        // SetAnswerer without a deadlock.
        std::lock_guard<std::mutex> hold(g_answererLock);
        answerer = g_answerer;
    }
    if (answerer)
        return answerer(*this);

    // "*.ext" pairs, each its own type, ending in an empty one.
    std::u16string filter;
    for (const CXString& extension : m_extensions) {
        // The extension png gives *.png, a NUL, *.png and a NUL, so the pattern is its own
        // description.
        const std::u16string pattern = u"*." + Wide(std::string(extension.View()));
        filter += pattern;
        filter += u'\0';
        filter += pattern;
        filter += u'\0';
    }
    filter += u'\0';
    constexpr size_t kPathUnits = 4096;
    std::u16string file = Wide(std::string(m_defaultPath.View()));
    // The buffer is both input and output. A proposed path that would leave no room for the NUL is
    // dropped, and the dialog opens without one.
    if (file.size() >= kPathUnits)
        file.clear();
    file.resize(kPathUnits, u'\0');
    const std::u16string title = Wide(std::string(m_title.View()));
    const std::u16string extension =
        m_extensions.empty() ? std::u16string() : Wide(std::string(m_extensions[0].View()));

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = m_extensions.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(kPathUnits);
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // The dialog appends the first extension when the user types a name without one.
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn))
        return CXString();
    const std::string chosen = Narrow(file.c_str());
    return CXString(chosen.data(), chosen.size());
}
