#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <functional>
#include <string>

class DlgDeleteLayer;

// The delete-layer question's window: "planner/DlgDeleteLayer.txt" with the
// dialog's text in "TEXT", its trackside warning in "ERRT", and the buttons
// the dialog shows ("MRGE" and "DELT" for a layer that holds objects or
// track, "_YES" for an empty one, "CNCL" always). A button goes to the
// dialog, whose answer is carried out by its opener; the window then closes
// and tells its owner (answered). A close from outside cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgDeleteLayerWindow : public EditedWorldDialogWindow<DlgDeleteLayer>
{
public:
    DlgDeleteLayerWindow(UIWindowSystem* system, DlgDeleteLayer& dialog, Runner run, std::function<void()> answered,
                         DialogRect** ownerSlot = nullptr);
    ~DlgDeleteLayerWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    void Answer(const std::string& button);

    std::function<void()> m_answered;
    bool m_answeredOnce = false;
};
