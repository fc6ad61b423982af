#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "sessionprompts/SessionPrompts.h"

#include <functional>
#include <memory>
#include <vector>

// The multiplayer join dialog's window over "Interface/MultiplayerJoinDlg.txt"
// ("CAPT", "DWNL", "CNCL", "LIST" the names of what is downloaded): checks
// the downloads at most ten times a second as it draws, and stays open while
// a close request only stops the downloads.
class DlgMultiplayerJoinWindow : public LayoutDialogWindow
{
public:
    using Clock = std::function<double()>;

    DlgMultiplayerJoinWindow(UIWindowSystem* system, JoinDownloads& downloads, DlgMultiplayerJoin::Callback callback,
                             const std::vector<std::string>& assetNames, Clock clock);
    DlgMultiplayerJoin& GetDialog() { return *m_join; }

    void UpdateFrame() override;
    void Close() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    void Apply();

    Clock m_clock;
    std::unique_ptr<DlgMultiplayerJoin> m_join;
};
