#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "sessionprompts/SessionPrompts.h"

#include <memory>

// The session restriction prompt's window over "Interface/DlgPromptRevert.txt"
// ("CAPT", "LIST", "CONF", "CNCL", "DTLS"): the logic's caption and button
// texts localised, its rows in the list, the notice form 50 shorter.
class DlgPromptRevertWindow : public LayoutDialogWindow
{
public:
    DlgPromptRevertWindow(UIWindowSystem* system, DlgPromptRevert::Callback callback, std::vector<KUID> restricted,
                          uint32_t mode, DlgPromptRevert::AssetLookup lookup);
    DlgPromptRevert& GetPrompt() { return *m_prompt; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    void Apply();

    std::unique_ptr<DlgPromptRevert> m_prompt;
    size_t m_rowsShown = 0;
};
