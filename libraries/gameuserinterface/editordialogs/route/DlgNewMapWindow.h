#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgNewMap;

// The new-route and route-properties dialog's window: "planner/NewMap.txt"
// for a new route, "planner/EditMap.txt" for the open one's properties. The
// name boxes "NAME" and "PROF" and the description "DESC" go to the dialog as
// they are typed (the names reach the route and the session at once), the
// region "RSPC" and scale "SCAL" lists, the units radios "EMPI" and "METR"
// and the thumbnail button "SETT" (edit mode) too; the frame's accept applies
// and its close cancels (a new route's close confirms, as the dialog says).
// The window closes once the dialog has; a close from outside is the frame's
// close. Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgNewMapWindow : public EditedWorldDialogWindow<DlgNewMap>
{
public:
    DlgNewMapWindow(UIWindowSystem* system, DlgNewMap& dialog, bool isNew, Runner run,
                    DialogRect** ownerSlot = nullptr);
    ~DlgNewMapWindow() override;

    // The key that opened the window follows as a typed character: the next
    // character of that key is not typed into the name.
    void DropNextCharOf(int32_t keyCode) { m_dropChar = keyCode; }
    bool OnChar(uint32_t codePoint) override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The units radios and the region's description as the dialog holds
    // them; closes the window once the dialog has.
    void Sync();

    bool m_new;
    int32_t m_dropChar = 0;
};
