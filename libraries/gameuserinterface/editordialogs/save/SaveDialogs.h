#pragma once

#include "kuid/KUID.h"
#include "route/RouteThumbnail.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct RouteInfo;
struct SessionData;

// Who may write over an asset: the user's own (or a local id) and not marked
// protected (bit 16 of the first status byte: built-in or locked content).
namespace SaveTargets
{
inline constexpr uint8_t kProtected = 16;
bool IsUserOwned(const KUID& kuid, int32_t userId);
bool CanOverwrite(const KUID& kuid, int32_t userId, uint8_t firstStatus);
} // namespace SaveTargets

// What the save dialogs read of the world and the asset database.
class SaveDialogServices
{
public:
    struct Asset
    {
        std::string name;
        KUID kuid;
        uint8_t status[2] = {0, 0}; // the first two status bytes
    };
    using CaptureCallback = std::function<void(const Zel::Bitmap*)>;

    virtual ~SaveDialogServices() = default;
    virtual bool HasRouteAsset() const = 0;
    virtual bool HasSessionAsset() const = 0;
    // The KUID of the world's session spec, null when none.
    virtual KUID GetSessionKUID() const = 0;
    virtual int32_t GetUserId() const = 0;
    // False when the asset has no record.
    virtual bool GetAssetStatus(const KUID& kuid, uint8_t status[2]) const = 0;
    // The route assets the text search finds for "RT".
    virtual std::vector<Asset> ListRoutes() = 0;
    // The session assets of the route.
    virtual std::vector<Asset> ListSessions(const KUID& route) = 0;
    virtual RouteInfo* GetRouteInfo() = 0;
    virtual SessionData* GetSessionData() = 0;
    // The route-modified flag of the undo history.
    virtual bool IsRouteModified() const = 0;
    virtual void CaptureThumbnail(CaptureCallback callback) = 0;
    // A quit that waited for the save is called off: the editor's pending
    // exit is cleared and "Cancel-Close" goes to the main game window.
    virtual void CancelPendingExit() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void TakeFocus() = 0;
    virtual void CloseWindow() = 0;
};

// The buttons and name lists the save dialogs share. A radio button belongs
// to a group; selecting it deselects the others of its group.
class SaveDialogControls
{
public:
    struct Radio
    {
        int32_t group = 0;
        bool enabled = true;
        bool on = false;
    };
    struct Row
    {
        std::string name;
        KUID kuid;
        bool writable = true;
    };
    struct NameList
    {
        std::string text;
        std::vector<Row> rows;
        int32_t picked = -1;
        bool enabled = true;
        bool focusable = true;
        bool focused = false;
        bool allSelected = false;
    };

    void AddRadio(const std::string& id, int32_t group) { m_radios[id].group = group; }
    void Select(const std::string& id);
    void SetRadioEnabled(const std::string& id, bool enabled);
    bool IsOn(const std::string& id) const;
    bool IsEnabled(const std::string& id) const;
    // Enabled and on.
    bool IsChosen(const std::string& id) const { return IsEnabled(id) && IsOn(id); }
    NameList& List(const std::string& id) { return m_lists[id]; }
    const NameList* FindList(const std::string& id) const;
    void Activate(const std::string& id);
    void Disable(const std::string& id, bool unfocusable);
    // The picked row's KUID when the row is writable; null otherwise.
    KUID PickedTarget(const std::string& id) const;

private:
    std::map<std::string, Radio> m_radios;
    std::map<std::string, NameList> m_lists;
};

// The base of the route, session and save-as dialogs: lists, overlay state,
// the thumbnail capture and cancel.
class SaveDialogBase
{
public:
    virtual ~SaveDialogBase() = default;
    SaveDialogBase(const SaveDialogBase&) = delete;
    SaveDialogBase& operator=(const SaveDialogBase&) = delete;

    // The user's edits: a click (code 1), a typed name, a picked row.
    virtual void OnChildEvent(const std::string& id, int32_t code);
    void TypeName(const std::string& list, const std::string& text);
    void PickRow(const std::string& list, int32_t row);
    // Each frame: the overlay buttons follow whether the answer is complete.
    void RenderFrame();
    // The enter-key shortcut.
    void OnEnter() { Confirm(); }
    virtual bool IsComplete() const = 0;

    SaveDialogControls& Controls() { return m_controls; }
    const SaveDialogControls& Controls() const { return m_controls; }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    int32_t GetRightOverlay() const { return 7; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetCaption() const { return m_caption; }
    const RouteThumbnail::Padded& GetThumbnail() const { return m_thumbnail; }
    bool IsClosed() const { return m_closed; }
    bool IsHidden() const { return m_hidden; }

protected:
    SaveDialogBase(SaveDialogServices& services, const char* title);
    void FillRoutes();
    void FillSessions();
    // Hides and asks for a capture when the route has no thumbnail.
    void StartThumbnail(bool takeFocus);
    void StoreThumbnail();
    void Confirm();
    virtual void Fill() = 0;
    virtual void OnClick(const std::string& id) = 0;
    virtual void Collect() = 0;
    virtual bool CancelsExit() const { return true; }
    void Finish();

    SaveDialogServices& m_services;
    std::function<void()> m_done; // the caller's callback with the dialog
    SaveDialogControls m_controls;
    std::string m_title, m_caption;
    int32_t m_leftOverlay = 6;
    RouteThumbnail::Padded m_thumbnail;
    bool m_hidden = false;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Saves the route over itself or as a new route, with the session not saved,
// saved over or saved as new.
class DlgSaveRoute : public SaveDialogBase
{
public:
    using Callback = std::function<void(DlgSaveRoute&)>;
    DlgSaveRoute(SaveDialogServices& services, Callback callback);
    bool IsComplete() const override;

    int32_t routeChoice = 0;   // 2 over the route, 3 as a new route
    int32_t sessionChoice = 0; // 0 not saved, 1 over it, 2 as a new session
    std::string newRouteName, newSessionName;
    KUID targetRoute; // null: a new asset

private:
    void Fill() override;
    void OnClick(const std::string& id) override;
    void Collect() override;
};

// Saves the session over itself or as a new session.
class DlgSaveSession : public SaveDialogBase
{
public:
    using Callback = std::function<void(DlgSaveSession&)>;
    DlgSaveSession(SaveDialogServices& services, Callback callback);
    bool IsComplete() const override;

    int32_t sessionChoice = 0; // 2 over the session, 3 as a new session
    std::string newSessionName;

private:
    void Fill() override;
    void OnClick(const std::string& id) override;
    void Collect() override;
};

// Saves the route or the session under another name.
class DlgSaveAs : public SaveDialogBase
{
public:
    using Callback = std::function<void(DlgSaveAs&)>;
    DlgSaveAs(SaveDialogServices& services, Callback callback);
    bool IsComplete() const override;

    int32_t what = 0; // 2 the route, 3 the session
    std::string routeName, sessionName;
    KUID targetRoute; // null: a new asset

private:
    void Fill() override;
    void OnClick(const std::string& id) override;
    void Collect() override;
    bool CancelsExit() const override { return false; }
};

// Saves an asset of a tool: over it, as a new version or as a new asset. The
// caller closes it after its callback.
class DlgSaveAsset
{
public:
    using Callback = std::function<void(DlgSaveAsset&)>;
    DlgSaveAsset(SaveDialogServices& services, Callback callback, const KUID& kuid);

    void OnChildEvent(const std::string& id, int32_t code);
    // The caller closes it once its callback has saved.
    void Close();
    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }
    // The name box's text change reports code 108.
    void SetName(const std::string& name);
    void SetDescription(const std::string& d) { m_description = d; }
    // 1 over the asset, 2 a new version, 0 a new asset.
    int32_t GetSaveMode() const;
    const KUID& GetKUID() const { return m_kuid; }
    SaveDialogControls& Controls() { return m_controls; }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    const std::string& GetTitle() const { return m_title; }
    bool IsClosed() const { return m_closed; }

private:
    SaveDialogServices& m_services;
    Callback m_callback;
    KUID m_kuid;
    SaveDialogControls m_controls;
    std::string m_name, m_description, m_title;
    int32_t m_leftOverlay = 6;
    bool m_closed = false;
};
