#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "propedit/DlgPropEdit.h"

#include <memory>
#include <string>

// The value prompt's window: "planner/PropEditList.txt" (kind 2, "EDIT" a
// drop list of the entries), "planner/PropEditString.txt" (kind 3, "EDIT" an
// edit box) or "planner/PropEditValue.txt" (the number kinds, "EDIT" a drop
// list used as a number field with the step buttons "DECV" and "INCV"), each
// with its caption in "NAME" and the frame's accept and close buttons. What
// is typed or chosen in "EDIT" reaches the prompt; a step shows the new
// number; accept is greyed while the prompt cannot answer. The window system
// owns the window; the prompt closes it.
class DlgPropEditWindow : public LayoutDialogWindow
{
public:
    DlgPropEditWindow(UIWindowSystem* system, DlgPropEdit::Callback callback, const std::string& valueText,
                      const std::string& caption, int32_t kind, float minimum, float maximum, float step,
                      int32_t flags, DialogRect** ownerSlot = nullptr);
    ~DlgPropEditWindow() override;

    DlgPropEdit& GetPrompt() { return *m_prompt; }
    // An entry of the list (kind 2), in the prompt and in "EDIT"; accept
    // follows each, and the text set, at once (not at the next frame).
    void AddListEntry(const std::string& text, int32_t value, const KUID& kuid);
    void SetListText(const std::string& text);
    // A list of assets (kind 2 only): rows 36 high, each with its asset's
    // 32 by 32 image, and the list 2 higher. False for the other kinds.
    bool ShowAssetImages();
    void UpdateFrame() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    void ShowValue();
    // Accept enabled as the prompt can answer now.
    void ShowAccept();

    int32_t m_kind;
    std::unique_ptr<DlgPropEdit> m_prompt;
    bool m_syncing = false;
};
