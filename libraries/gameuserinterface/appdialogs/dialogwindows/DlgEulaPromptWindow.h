#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "account/DlgEulaPrompt.h"

#include <memory>

class DownloadManager;

// The terms prompt's window over "Interface/DlgEulaPrompt.txt": the prompt
// line "PRMT" (wrapped), the terms in the scrolling box "TEXT", "ACPT"
// (enabled once the terms have arrived) and "CNCL". The prompt is polled as
// the window draws. However the window closes (its buttons, Escape, its
// owner) the callback runs once; only ACPT accepts.
class DlgEulaPromptWindow : public LayoutDialogWindow
{
public:
    // The services' close is the window's own.
    DlgEulaPromptWindow(UIWindowSystem* system, DlgEulaPrompt::Services services,
                        std::function<void(DlgEulaPrompt&)> callback, int32_t type);
    ~DlgEulaPromptWindow() override;

    DlgEulaPrompt& GetPrompt() { return *m_prompt; }
    void UpdateFrame() override;

    // A download of the terms through the manager (cached copies allowed):
    // its text is the result file read whole (at most 1 MB), and the task is
    // given back, its file kept, when the download goes.
    static std::unique_ptr<TermsDownload> Download(DownloadManager& manager, const std::string& address);

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    void Sync();

    std::unique_ptr<DlgEulaPrompt> m_prompt;
    std::string m_shownText;
};
