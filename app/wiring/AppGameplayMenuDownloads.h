#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "sessionprompts/DlgMultiplayerJoinWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DownloadTaskSource;
class IDownloadList;

// What the download dialog drives: a download list of the assets it
// offers (none until the window has made it: then everything counts as
// finished).
class AppMenuJoinDownloads final : public JoinDownloads
{
public:
    void SetList(IDownloadList* list) { m_list = list; }
    IDownloadList* GetList() const { return m_list; }

    bool AllFinished() override;
    bool AnyFailed() override;
    bool AnyQueuedOrActive() override;
    void DownloadAll() override;
    void CloseList() override;

private:
    // A child of the window's layer, which deletes it.
    IDownloadList* m_list = nullptr;
};

namespace AppGameplayMenuDownloadsDetail {
// Made before the join window, which keeps a reference to it.
struct DownloadsHolder
{
    AppMenuJoinDownloads downloads;
};
} // namespace AppGameplayMenuDownloadsDetail

// The download dialog a gameplay menu opens for its session's missing
// assets: the multiplayer join window ("Interface/MultiplayerJoinDlg.txt")
// whose download list, in place of the layout's 'LIST', offers each asset
// of the set that is not installed, by its name (its KUID text when it has
// none), in the set's order; Download fetches them all. onClosed runs once,
// when the dialog closes (after its downloads have stopped).
//
// Threads: the menu world's; the list's worker is its own.
class DlgMenuDownloadWindow final : private AppGameplayMenuDownloadsDetail::DownloadsHolder,
                                    public DlgMultiplayerJoinWindow
{
public:
    using NameLookup = std::function<std::string(const KUID&)>;

    DlgMenuDownloadWindow(UIWindowSystem* system, const KUIDSet& assets, const NameLookup& names,
                          std::function<void()> onClosed, DownloadTaskSource* source = nullptr);

    IDownloadList* GetList() const { return downloads.GetList(); }
    // The KUIDs the list offers, in its order.
    const std::vector<KUID>& GetOffered() const { return m_offered; }

private:
    std::vector<KUID> m_offered;
};
