#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgOrigin;
class IEditBox;

// The origin dialog's window: "planner/Origin.txt" with the latitude's
// degrees "LATD" and minutes "LATM", the radios "NRTH" and "SOTH", the
// longitude's "LNGD", "LNGM", "EAST" and "WEST", the altitude "ALTD" and
// "RSET", which fills them from the route's region; the static "TITL" shows
// the dialog's title. Each box writes its field
// as it is typed (whole degrees, decimal minutes and metres, held to their
// ranges); the frame's accept writes the origin to the world, its close (or
// Escape) leaves it. Calls on the dialog go through the runner
// (EditedWorldDialogWindow).
class DlgOriginWindow : public EditedWorldDialogWindow<DlgOrigin>
{
public:
    DlgOriginWindow(UIWindowSystem* system, DlgOrigin& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgOriginWindow() override;

    // The boxes and radios as the dialog's fields now stand, but for the box
    // being typed in (its text is the user's); closes the window once the
    // dialog has.
    void Sync(const std::string& typedIn = std::string());

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    IEditBox* Box(const char* id) const;
};
