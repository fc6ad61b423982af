#pragma once

#include "dialogs/DialogHost.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the join dialog drives of its download list (the assets a
// multiplayer game needs that are not installed).
class JoinDownloads
{
public:
    virtual ~JoinDownloads() = default;
    // An empty list counts as finished.
    virtual bool AllFinished() = 0;
    virtual bool AnyFailed() = 0;
    virtual bool AnyQueuedOrActive() = 0;
    virtual void DownloadAll() = 0;
    // Stops every download and drops finished entries.
    virtual void CloseList() = 0;
};

// The multiplayer join dialog ("MultiplayerJoinDlg.txt": "CAPT", "DWNL",
// "CNCL"; "LIST" the download list): downloads what the game needs and tells
// its creator whether everything arrived. Texts are string-table keys; an
// empty key leaves the layout's text.
//
// Threads: the world-state thread.
class DlgMultiplayerJoin
{
public:
    using Callback = std::function<void(DlgMultiplayerJoin&)>;
    static constexpr double kCheckInterval = 0.1;

    DlgMultiplayerJoin(DialogHost& host, JoinDownloads& downloads, Callback callback);

    // From the layer's draw; runs at most every 0.1 s.
    void CheckProgress(double now);
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    bool IsCompleted() const { return m_completed; }
    bool IsClosed() const { return m_closed; }
    const std::string& GetCaption() const { return m_caption; }
    const std::string& GetDownloadLabel() const { return m_downloadLabel; }
    bool IsDownloadEnabled() const { return m_downloadEnabled; }
    const std::string& GetCancelLabel() const { return m_cancelLabel; }
    bool IsCancelEnabled() const { return m_cancelEnabled; }
    int32_t GetChecks() const { return m_checks; }

private:
    DialogHost& m_host;
    JoinDownloads& m_downloads;
    Callback m_callback;
    bool m_completed = false;
    bool m_closed = false;
    double m_nextCheck = 0;
    int32_t m_checks = 0;
    std::string m_caption;
    std::string m_downloadLabel;
    bool m_downloadEnabled = true;
    std::string m_cancelLabel;
    bool m_cancelEnabled = true;
};

// One asset of a session's restriction set, as the content database knows it.
struct RestrictedAsset
{
    std::string name;
    bool unofficial = false;
    uint8_t status = 0; // the asset-info status byte
};

// The session restriction prompt ("DlgPromptRevert.txt": "CAPT", "LIST",
// "CONF", "CNCL", "DTLS"): mode 0 tells that the session is unofficial
// (one okay button), mode 1 asks to revert modified assets. Every close but
// "CONF" reports cancelled.
class DlgPromptRevert
{
public:
    using Callback = std::function<void(DlgPromptRevert&)>;
    using AssetLookup = std::function<std::optional<RestrictedAsset>(const KUID&)>;
    static constexpr float kNoticeHeightCut = 50.0f;

    DlgPromptRevert(DialogHost& host, Callback callback, std::vector<KUID> restricted, uint32_t mode,
                    AssetLookup lookup);

    void OnChildEvent(const std::string& id, int32_t code);
    void ShowDetails(bool show);
    void Close();
    // The window's height for the layout's (mode 0 is 50 shorter).
    float WindowHeight(float layoutHeight) const;

    bool IsCancelled() const { return m_cancelled; }
    bool IsClosed() const { return m_closed; }
    bool HasLayer() const { return m_mode < 2; }
    const std::vector<std::string>& GetRows() const { return m_rows; }
    bool IsListVisible() const { return m_listVisible; }
    bool IsConfirmVisible() const { return m_confirmVisible; }
    bool IsCancelVisible() const { return m_cancelVisible; }
    const std::string& GetCaption() const { return m_caption; }
    const std::string& GetCancelLabel() const { return m_cancelLabel; }
    const std::string& GetDetailsLabel() const { return m_detailsLabel; }

private:
    DialogHost& m_host;
    Callback m_callback;
    std::vector<KUID> m_restricted;
    uint32_t m_mode;
    AssetLookup m_lookup;
    bool m_cancelled = true;
    bool m_closed = false;
    bool m_filled = false;
    std::vector<std::string> m_rows;
    bool m_listVisible = false;
    bool m_confirmVisible = true;
    bool m_cancelVisible = true;
    std::string m_caption;
    std::string m_cancelLabel;
    std::string m_detailsLabel;
};
