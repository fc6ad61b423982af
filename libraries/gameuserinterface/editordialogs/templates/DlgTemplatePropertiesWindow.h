#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>
#include <vector>

class DlgTemplateProperties;
class IElement;

// The template properties dialog's window: "planner/DlgTemplateProperties.txt"
// with the rule's name "NAME" and, in the group "GRPT", one row a property:
// its caption, then its value as a text box ("int", "float", "string") or a
// choice list ("list": the current value, then the bound rules' choices), or
// the dialog's red notice when the bound rules leave no range or choice. What
// is typed or chosen goes to the dialog at once; the frame's accept (or Enter
// in the name or a value box) applies, its close (or Escape, or a close from outside)
// changes nothing. Calls on the dialog go through the runner
// (EditedWorldDialogWindow).
class DlgTemplatePropertiesWindow : public EditedWorldDialogWindow<DlgTemplateProperties>
{
public:
    DlgTemplatePropertiesWindow(UIWindowSystem* system, DlgTemplateProperties& dialog, Runner run,
                                DialogRect** ownerSlot = nullptr);
    ~DlgTemplatePropertiesWindow() override;

    // The value element of the row (a text box, a choice list or the notice).
    IElement* GetValueElement(size_t row) const { return row < m_values.size() ? m_values[row] : nullptr; }
    IElement* GetCaption(size_t row) const { return row < m_captions.size() ? m_captions[row] : nullptr; }
    // The id of row i's value element: "RV" and two digits.
    static std::string ValueId(size_t row);

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    std::vector<IElement*> m_captions, m_values;
};
