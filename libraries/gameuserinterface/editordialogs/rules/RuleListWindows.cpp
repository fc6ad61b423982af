/*
 * Builds the windows a rule list can open, hooks them to the list and takes them down again. The
 * list reaches the picker dialogs, which pass property and template requests to the edit host,
 * which in turn uses the properties windows. Attach gives the list raw pointers to these parts, so
 * Drop has to make the list forget them before destroying them; an attached list must therefore
 * still exist when Drop runs.
 */
#include "rules/RuleListWindows.h"

#include "rules/RuleEditHost.h"
#include "rules/RuleListControl.h"
#include "rules/RulePickerDialogs.h"
#include "rules/RulePropertiesWindows.h"

#include "dialog/DialogRect.h"
#include "dialogwindows/LayoutDialogWindow.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"
#include "rulelist/IRuleList.h"

#include <utility>

// m_run is declared first, so it is already filled when the members below copy it; localise is
// copied for the properties and moved only at its last use.
RuleListWindows::RuleListWindows(UIWindowSystem* system, AssetIndex& index, RuleListHost* templates, Runner run,
                                 Localiser localise)
    : m_run(std::move(run)), m_warnings(std::make_unique<RuleListWarningWindows>(system, m_run)),
      m_properties(std::make_unique<RulePropertiesWindows>(system, localise, m_run))
{
    // A template rule's values shown again once its window has closed.
    m_edit = std::make_unique<RuleEditHost>(system, *m_properties, templates, m_run, std::move(localise), [this] {
        // No list is held before Attach or once Drop has let it go, and a window closed during
        // Drop can still lead here.
        if (m_list)
            m_list->RefreshAllEntries();
    });
    m_pickers = std::make_unique<RulePickerDialogs>(system, index, m_edit.get(), m_run);
}

RuleListWindows::~RuleListWindows()
{
    Drop();
}

RuleListControl& RuleListWindows::Attach(IRuleList& list)
{
    m_list = &list;
    list.SetWarnings(m_warnings.get());
    // Its menu's items and dropped drags come outside the window's input.
    list.SetEditRunner(m_run);
    list.SetDialogs(m_pickers.get());
    m_control = std::make_unique<RuleListControl>(list);
    return *m_control;
}

void RuleListWindows::Drop()
{
    if (m_list) {
        m_list->SetDialogs(nullptr);
        m_list->SetWarnings(nullptr);
        m_list->SetEditRunner(nullptr);
        m_list = nullptr;
    }
    // The picker and the edit host close their windows as they go; the properties last, which the host uses.
    m_control.reset();
    m_pickers.reset();
    m_edit.reset();
    m_properties.reset();
    m_warnings.reset();
}

void RuleListWindows::CloseWindows()
{
    if (m_pickers)
        if (DlgPropEditWindow* picker = m_pickers->GetOpenPicker())
            picker->GetPrompt().Close();
    if (m_properties)
        if (DialogRect* window = m_properties->GetWindow())
            window->Close();
    if (m_edit)
        m_edit->CloseTemplateWindow();
}

void RuleListWindows::ShowButtons(LayoutDialogWindow& window, const std::map<std::string, RuleButton>& buttons)
{
    // An id the layout lacks is skipped, and an empty caption or tooltip leaves the element's
    // present text.
    for (const auto& [id, state] : buttons)
        if (IElement* button = window.Find(id.c_str())) {
            button->SetDisabled(state.disabled);
            if (!state.caption.empty())
                button->SetText(Zel::PString(state.caption.c_str()));
            if (!state.tooltip.empty())
                button->SetToolTip(Zel::PString(state.tooltip.c_str()));
        }
}
