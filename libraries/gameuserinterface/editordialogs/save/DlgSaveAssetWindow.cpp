/*
 * Runs the save dialog for a single tool asset in a layout window, keeping the layout's elements
 * and the DlgSaveAsset object in step. Element events and the accept and cancel actions go to the
 * dialog, whose save callback runs the caller's save step, and Sync then brings the dialog's state
 * back to the window. The window closes when Sync finds the dialog closed. m_syncing marks the
 * stretches where the code itself sets elements, so events raised by that are not taken for user
 * input.
 */
#include "save/DlgSaveAssetWindow.h"

#include "save/SaveDialogs.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"

#include <iterator>
#include <utility>

namespace {

constexpr const char* kChoices[] = {"OVRW", "NEWV", "NEWA"};

} // namespace

// What the dialog asks of the world for a tool's asset: the user and the
// status its owner read of the asset; there is no route or session.
class DlgSaveAssetWindow::Services final : public SaveDialogServices
{
public:
    Services(DlgSaveAssetWindow& window, const KUID& asset, int32_t userId, uint8_t status)
        : m_window(window), m_asset(asset), m_userId(userId), m_status(status)
    {
    }
    bool HasRouteAsset() const override { return false; }
    bool HasSessionAsset() const override { return false; }
    KUID GetSessionKUID() const override { return KUID::Null(); }
    int32_t GetUserId() const override { return m_userId; }
    // Only the asset the window was opened for is known. A null KUID or another asset gives false
    // with both status bytes 0, so the caller does not read unset values.
    bool GetAssetStatus(const KUID& kuid, uint8_t status[2]) const override
    {
        const bool known = !kuid.IsNull() && kuid == m_asset;
        status[0] = known ? m_status : 0;
        status[1] = 0;
        return known;
    }
    std::vector<Asset> ListRoutes() override { return {}; }
    std::vector<Asset> ListSessions(const KUID&) override { return {}; }
    RouteInfo* GetRouteInfo() override { return nullptr; }
    SessionData* GetSessionData() override { return nullptr; }
    bool IsRouteModified() const override { return false; }
    void CaptureThumbnail(CaptureCallback callback) override
    {
        // No picture is taken here, so the callback gets null at once rather than being left
        // waiting.
        if (callback)
            callback(nullptr);
    }
    void CancelPendingExit() override {}
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void SetHidden(bool) override {}
    void TakeFocus() override {}
    void CloseWindow() override { m_window.CloseWindow(); }

private:
    DlgSaveAssetWindow& m_window;
    KUID m_asset;
    int32_t m_userId;
    uint8_t m_status;
};

DlgSaveAssetWindow::DlgSaveAssetWindow(UIWindowSystem* system, const KUID& asset, int32_t userId,
                                       const std::string& name, const std::string& description, SaveStep save,
                                       DialogRect** ownerSlot, uint8_t assetStatus)
    : LayoutDialogWindow(system, "DlgSaveAsset", ownerSlot),
      m_services(std::make_unique<Services>(*this, asset, userId, assetStatus)), m_save(std::move(save))
{
    // The layout has to be read before the Find calls below, which look its elements up by id.
    ReadLayout("Interface/planner/DlgSaveAsset.txt");
    m_dialog = std::make_unique<DlgSaveAsset>(
        *m_services,
        [this](DlgSaveAsset& dialog) {
            // The dialog closes only when the save step returns true; after a failed save it stays
            // open with the typed texts.
            if (m_save && m_save(dialog.GetName(), dialog.GetDescription(), dialog.GetSaveMode()))
                dialog.Close();
        },
        asset);
    m_dialog->SetName(name);
    m_dialog->SetDescription(description);
    m_syncing = true;
    // Which choices are enabled is set once here; Sync later updates only which one is checked.
    for (const char* id : kChoices)
        if (IElement* radio = Find(id))
            radio->SetDisabled(!m_dialog->Controls().IsEnabled(id));
    if (auto* box = dynamic_cast<IEditBox*>(Find("NAME"))) {
        box->multiLine = false;
        box->SetText(name, true);
    }
    if (auto* box = dynamic_cast<IEditBox*>(Find("DESC")))
        box->SetText(description, true);
    m_syncing = false;
    Show(m_dialog->GetLeftOverlay(), kCloseButton);
    if (IElement* box = Find("NAME"))
        box->TakeFocus();
    Sync();
}

DlgSaveAssetWindow::~DlgSaveAssetWindow() = default;

void DlgSaveAssetWindow::Sync()
{
    if (IsWindowClosed())
        return;
    if (m_dialog->IsClosed()) {
        CloseWindow();
        return;
    }
    m_syncing = true;
    for (const char* id : kChoices)
        if (auto* radio = dynamic_cast<IRadio*>(Find(id)))
            radio->SetChecked(m_dialog->Controls().IsChosen(id));
    SetOverlays(m_dialog->GetLeftOverlay(), kCloseButton);
    m_syncing = false;
}

void DlgSaveAssetWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    // Text changes go straight into the dialog, and Sync then refreshes the left button's overlay,
    // which depends on the name.
    if (code == IEditBox::kTextChanged && (id == "NAME" || id == "DESC")) {
        if (auto* box = dynamic_cast<IEditBox*>(Find(id.c_str())))
            id == "NAME" ? m_dialog->SetName(box->GetText()) : m_dialog->SetDescription(box->GetText());
        Sync();
        return;
    }
    if (code == IEditBox::kEnter && id == "NAME") {
        OnAction("std_ok");
        return;
    }
    // Past this point only code 1 counts, the code OnAction also sends for VW_L and VW_R.
    if (code != 1)
        return;
    // Save only with a name (the button is greyed without one).
    if (id == "VW_L" && m_dialog->GetName().empty())
        return;
    m_dialog->OnChildEvent(id, code);
    Sync();
}

bool DlgSaveAssetWindow::OnAction(const std::string& action)
{
    if (IsWindowClosed())
        return false;
    if (action == "std_ok") {
        // With an empty name nothing is saved, yet the action still returns true as handled.
        if (!m_dialog->GetName().empty())
            m_dialog->OnChildEvent("VW_L", 1);
    } else if (action == "std_cancel") {
        m_dialog->OnChildEvent("VW_R", 1);
    } else {
        return false;
    }
    Sync();
    return true;
}
