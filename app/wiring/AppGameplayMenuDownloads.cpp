/*
 * Builds the download dialog's list from the assets still to be installed and answers the join
 * window's questions about it. The window drives the list through AppMenuJoinDownloads, which
 * copes with having no list while the window is still being constructed.
 */
#include "AppGameplayMenuDownloads.h"

#include "clock/AppClock.h"
#include "downloads/DownloadTaskSource.h"
#include "downloads/IDownloadList.h"
#include "net/CXURL.h"

#include <utility>

bool AppMenuJoinDownloads::AllFinished()
{
    return !m_list || m_list->AreAllComplete();
}

bool AppMenuJoinDownloads::AnyFailed()
{
    // Without a list nothing has failed, which agrees with AllFinished answering true then.
    return m_list && m_list->HasFailedEntry();
}

bool AppMenuJoinDownloads::AnyQueuedOrActive()
{
    return m_list && m_list->HasActiveOrQueued();
}

void AppMenuJoinDownloads::DownloadAll()
{
    if (!m_list)
        return;
    // Nothing downloads before the user asks.
    m_list->SetDownloadsEnabled(true);
    m_list->DownloadAll();
}

void AppMenuJoinDownloads::CloseList()
{
    if (!m_list)
        return;
    m_list->StopAll();
    m_list->RemoveFinished();
}

DlgMenuDownloadWindow::DlgMenuDownloadWindow(UIWindowSystem* system, const KUIDSet& assets, const NameLookup& names,
                                             std::function<void()> onClosed, DownloadTaskSource* source)
    : DlgMultiplayerJoinWindow(
          system, downloads,
          [onClosed = std::move(onClosed)](DlgMultiplayerJoin&) {
              if (onClosed)
                  onClosed();
          },
          {}, [] { return double(AppClock::Get()); })
{
    auto* list = new IDownloadList(nullptr, &GetLayer(), source);
    IElement::AttachChild(&GetLayer(), list);
    // Between the caption and the buttons, where the layout's list stands.
    list->left = 6;
    list->top = 60;
    list->right = 486;
    list->bottom = 236;
    if (IElement* nameList = Find("LIST"))
        nameList->SetVisible(false);
    // Asked of the list, since the source argument may be null.
    DownloadTaskSource& from = list->GetSource();
    for (const KUID& kuid : assets) {
        if (kuid.IsNull() || from.IsInstalled(kuid))
            continue;
        std::string title = names ? names(kuid) : std::string();
        if (title.empty()) {
            const CXString text = kuid.ToStringWithPrefix("");
            title = text.Text() ? text.Text() : "";
        }
        // Only what the list accepts is recorded, so m_offered matches its entries and their
        // order.
        if (list->AddDownload(Zel::PString(title.c_str()), true, kuid, CXURL()))
            m_offered.push_back(kuid);
    }
    // Handed over last: until here the join window sees no list, and afterwards a filled one.
    downloads.SetList(list);
}
