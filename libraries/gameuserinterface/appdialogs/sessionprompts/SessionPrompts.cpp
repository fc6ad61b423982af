/*
 * Holds the logic of two session prompts, free of any window code: events and ticks change flags
 * and text keys, which the owning window reads back through getters. The join dialog polls its
 * download list to learn of success or failure, while the restriction prompt switches between a
 * question and a list of assets. Both close once, running the callback before asking the host to
 * close the window.
 */
#include "sessionprompts/SessionPrompts.h"

#include <cmath>
#include <utility>

DlgMultiplayerJoin::DlgMultiplayerJoin(DialogHost& host, JoinDownloads& downloads, Callback callback)
    : m_host(host), m_downloads(downloads), m_callback(std::move(callback))
{
}

void DlgMultiplayerJoin::CheckProgress(double now)
{
    if (m_closed || now < m_nextCheck)
        return;
    // After a check at 5.0 the next one runs at 5.1 or later; calls in between return without
    // polling the downloads.
    m_nextCheck = now + kCheckInterval;
    ++m_checks;
    // Success is tested first and locks cancel, leaving "DWNL" to close the dialog with
    // m_completed set.
    if (m_downloads.AllFinished()) {
        m_caption = "$dlg_multiplayer_download_complete";
        m_downloadLabel = "$dlg_multiplayer_download_continue";
        m_downloadEnabled = true;
        m_cancelEnabled = false;
        m_completed = true;
    } else if (m_downloads.AnyFailed()) {
        m_caption = "$dlg_multiplayer_download_failure";
        m_downloadLabel = "$dlg_multiplayer_download_retry";
        m_downloadEnabled = true;
    }
}

void DlgMultiplayerJoin::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || (code != 1 && code != 2))
        return;
    if (id == "DWNL" && m_downloadEnabled) {
        // The same button starts, retries and finally continues; m_completed tells the last case
        // from the other two.
        if (m_completed) {
            Close();
            return;
        }
        m_downloads.DownloadAll();
        m_caption = "$dlg_multiplayer_download_downloading";
        m_downloadEnabled = false;
        m_cancelLabel = "$dlg_multiplayer_download_cancel";
    } else if (id == "CNCL" && m_cancelEnabled) {
        m_completed = false;
        Close();
    }
}

void DlgMultiplayerJoin::Close()
{
    if (m_closed)
        return;
    // With downloads queued or running, a close request only stops them and the dialog stays open
    // without calling back; a later Close, finding none, ends it.
    if (m_downloads.AnyQueuedOrActive()) {
        m_downloads.CloseList();
        m_caption = "$dlg_multiplayer_download_cancelling";
        m_downloadEnabled = false;
        m_cancelEnabled = false;
        return;
    }
    // Set before the callback, so a Close called from inside it returns at once. The callback must
    // leave this object alive, as m_host is used afterwards.
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    m_host.CloseWindow();
}

DlgPromptRevert::DlgPromptRevert(DialogHost& host, Callback callback, std::vector<KUID> restricted, uint32_t mode,
                                 AssetLookup lookup)
    : m_host(host), m_callback(std::move(callback)), m_restricted(std::move(restricted)), m_mode(mode),
      m_lookup(std::move(lookup))
{
    if (m_mode == 0) {
        m_caption = "$menu_prompt_sessionunofficial";
        m_confirmVisible = false;
        m_cancelLabel = "$dlg_msgbox_okay";
    } else if (m_mode == 1) {
        m_caption = "$menu_prompt_sessionrevert";
    }
}

float DlgPromptRevert::WindowHeight(float layoutHeight) const
{
    return m_mode == 0 ? std::floor(layoutHeight - kNoticeHeightCut) : layoutHeight;
}

void DlgPromptRevert::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || !HasLayer() || (code != 1 && code != 2))
        return;
    // Buttons count only while visible, so an event for a hidden "CONF" cannot confirm.
    if (id == "CONF" && m_confirmVisible) {
        m_cancelled = false;
        Close();
    } else if (id == "CNCL" && m_cancelVisible) {
        Close();
    } else if (id == "DTLS") {
        ShowDetails(!m_listVisible);
    }
}

void DlgPromptRevert::ShowDetails(bool show)
{
    if (show) {
        // Rows are built on the first showing only; later toggles reuse them, which avoids
        // duplicates and repeated lookups.
        if (!m_filled) {
            m_filled = true;
            for (const KUID& kuid : m_restricted) {
                const Zel::PString kuidText = kuid.ToString();
                const std::string text = kuidText.Text() ? kuidText.Text() : "";
                // Without a lookup each asset counts as unknown: mode 0 lists it with a localised
                // note, mode 1 leaves it out.
                const std::optional<RestrictedAsset> asset = m_lookup ? m_lookup(kuid) : std::nullopt;
                if (!asset) {
                    if (m_mode == 0)
                        m_rows.push_back(text + ", " + m_host.Localise("$dlg_session_restriction_unknown"));
                    continue;
                }
                // In mode 1 a status of 0x80 is left out, while 0x84 (bit 0x04 set) and 0x00 (bit
                // 0x80 clear) are both listed.
                const bool listed =
                    m_mode == 0 ? asset->unofficial : ((asset->status & 0x04) != 0 || (asset->status & 0x80) == 0);
                if (listed)
                    m_rows.push_back(text + ", " + asset->name);
            }
        }
        m_listVisible = true;
        m_caption = m_mode == 1 ? "$dlg_session_restriction_modified" : "$dlg_session_restriction_unofficial";
        // The list view hides both answers, so "DTLS" has to lead back to them.
        m_confirmVisible = false;
        m_cancelVisible = false;
        m_detailsLabel = "$dlg_session_restriction_back";
    } else {
        m_listVisible = false;
        m_caption = m_mode == 1 ? "$menu_prompt_sessionrevert" : "$menu_prompt_sessionunofficial";
        // "CONF" returns in mode 1 only, matching what the constructor set up.
        m_confirmVisible = m_mode == 1;
        m_cancelVisible = true;
        m_detailsLabel = "$dlg_session_restriction_details";
    }
}

void DlgPromptRevert::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    m_host.CloseWindow();
}
