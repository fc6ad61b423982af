#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include "kuid/KUID.h"

#include <string>
#include <vector>

class DlgReplace;
class ReplaceServices;

// The replace dialog's window: "planner/DlgReplace.txt" with the source's
// entry in the list "SRCE" and the targets' in "TRGT" (each cleared by "CLRS"
// and "CLRT"; an asset dragged from an asset or texture list and let go over
// one becomes the source or a target, an entry dragged out of one and let go
// outside it leaves it), the source's preview (an object's view "PRVO", a
// ground texture's picture "PRVT"; neither while there is no source), where to replace in the drop list "AREA" (the whole route, the
// section under the pointer, the marked area), the area button "SELA" (shown
// for the marked area: pressed, it chooses the editor's area tool; let go, the
// marked area goes), the keep-transform toggle "TRSC" (a texture source only)
// and "_GO_", which replaces. Buttons are greyed as the dialog says; the
// frame's close closes it. Calls on the dialog and its services go through
// the runner (EditedWorldDialogWindow).
class DlgReplaceWindow : public EditedWorldDialogWindow<DlgReplace>
{
public:
    static constexpr float kLeft = 30.0f, kTop = 50.0f;

    DlgReplaceWindow(UIWindowSystem* system, DlgReplace& dialog, ReplaceServices& services, Runner run,
                     DialogRect** ownerSlot = nullptr);
    ~DlgReplaceWindow() override;

    // Shows the dialog as it now stands (after a change made outside the
    // window: the area cleared, the dialog preloaded).
    void Sync();

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override {}

private:
    // An asset let go over "SRCE" or "TRGT", or an entry dragged out of one.
    void OnDrop(const std::string& list, const KUID& kuid, bool out);

    ReplaceServices& m_services;
    std::vector<KUID> m_shownSource;
    std::vector<KUID> m_shownTargets;
};
