#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "engine/DlgSaveEngine.h"

#include <memory>

// The save-engine dialog's window over "Interface/TestTrack/
// DlgSaveEngine.txt": the four choices "IMEM", "OVRW", "NEWV", "NEWA" as one
// radio group, the new asset's "NAME" and "DESC"; OK and Cancel on the frame.
class DlgSaveEngineWindow : public LayoutDialogWindow
{
public:
    DlgSaveEngineWindow(UIWindowSystem* system, DlgSaveEngine::Callback callback, const KUID& engine, int32_t userId,
                        uint32_t assetStatus);
    ~DlgSaveEngineWindow() override;

    DlgSaveEngine& GetDialog() { return *m_dialog; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    void Sync();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgSaveEngine> m_dialog;
    bool m_syncing = false;
};
