#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "kuid/KUID.h"

#include <functional>
#include <memory>
#include <string>

class DlgSaveAsset;

// The save-asset dialog's window for a tool's asset: "planner/DlgSaveAsset.txt"
// with the name "NAME", the description "DESC" and the choice "OVRW" (over
// the asset), "NEWV" (a new version) or "NEWA" (a new asset); save and cancel
// on the frame, save greyed without a name. The choices the dialog allows
// for the asset (another author's or none: a new asset only) are the only
// ones enabled; the asset's status byte (its protected bit) is the dialog's
// word on writing over it. Save hands name, description and save mode (1 over, 2 a new
// version, 0 a new asset) to the save step, which answers whether the window
// is to close: a failed save leaves it open. The dialog lives with the
// window, on the interface's thread.
class DlgSaveAssetWindow : public LayoutDialogWindow
{
public:
    using SaveStep = std::function<bool(const std::string& name, const std::string& description, int32_t mode)>;

    DlgSaveAssetWindow(UIWindowSystem* system, const KUID& asset, int32_t userId, const std::string& name,
                       const std::string& description, SaveStep save, DialogRect** ownerSlot = nullptr,
                       uint8_t assetStatus = 0);
    ~DlgSaveAssetWindow() override;

    DlgSaveAsset& GetDialog() { return *m_dialog; }
    const DlgSaveAsset& GetDialog() const { return *m_dialog; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    void Sync();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgSaveAsset> m_dialog;
    SaveStep m_save;
    bool m_syncing = false;
};
