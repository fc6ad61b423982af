#pragma once

#include "text/CXString.h"

#include <functional>
#include <vector>

// The save-file dialog: a proposed path, a title and the extensions offered
// (without their "."); Run shows the window layer's dialog modally and
// answers the chosen path, empty when the user cancelled. An existing file
// is chosen only after the dialog asked. Main thread.
//
// Tests install an answerer, which is asked in place of the dialog.
class CXSaveFileDialog
{
public:
    CXSaveFileDialog(const CXString& defaultPath, const CXString& title, std::vector<CXString> extensions);

    CXString Run() const;

    const CXString& DefaultPath() const { return m_defaultPath; }
    const CXString& Title() const { return m_title; }
    const std::vector<CXString>& Extensions() const { return m_extensions; }

    using Answerer = std::function<CXString(const CXSaveFileDialog&)>;
    // Null puts the dialog back.
    static void SetAnswerer(Answerer answerer);

private:
    CXString m_defaultPath;
    CXString m_title;
    std::vector<CXString> m_extensions;
};
