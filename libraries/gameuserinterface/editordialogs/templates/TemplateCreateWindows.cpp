/*
 * Checks a request for the template dialog, cancels the window already open, then builds a new one
 * and hands it a callback for its result. Two pieces of shared state tie this together: m_window,
 * which the window gets as its owner slot, and m_alive, which tells the callback whether this
 * object still exists. The callback reads the dialog's mode and asset and picks the list method by
 * whether the dialog was opened from rules.
 */
#include "templates/TemplateCreateWindows.h"

#include "templates/AssetTemplateCreateServices.h"
#include "templates/DlgTemplateCreate.h"

#include "log/ZelLogChannel.h"
#include "rulelist/IRuleList.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehaviorTemplate.h"

#include <utility>

TemplateCreateWindows::TemplateCreateWindows(UIWindowSystem* system, BehaviorList& rules, AssetIndex& index,
                                             ServicesMaker makeServices, Runner run)
    : m_system(system), m_rules(rules), m_index(index), m_makeServices(std::move(makeServices)), m_run(std::move(run))
{
}

TemplateCreateWindows::~TemplateCreateWindows()
{
    // The dialog's answer no longer reaches a list.
    m_alive.reset();
    // This has to follow the reset of m_alive: if closing runs the dialog's callback, it finds its
    // weak pointer expired and returns before it reads m_list.
    CloseWindow();
}

TemplateCreateWindows::ServicesMaker TemplateCreateWindows::AssetDatabaseServices(std::string dataFolder)
{
    // The folder is moved into the closure, so the maker doesn't depend on the caller's string.
    // Each call makes a new services object for the host it is given.
    return [dataFolder = std::move(dataFolder)](TemplateCreateHost& host) -> std::unique_ptr<TemplateCreateServices> {
        return std::make_unique<AssetTemplateCreateServices>(dataFolder, host);
    };
}

DlgTemplateCreateWindow* TemplateCreateWindows::GetWindow() const
{
    // A dynamic_cast of a null pointer gives null, so no open window needs no check of its own.
    return dynamic_cast<DlgTemplateCreateWindow*>(m_window);
}

void TemplateCreateWindows::CloseWindow()
{
    if (m_window)
        m_window->Close();
    m_window = nullptr;
}

void TemplateCreateWindows::EditProperties(ScenarioBehavior& rule, bool)
{
    Zel::LogWarning("TemplateCreateWindows::EditProperties> rule %s: its properties are not this host's",
                    rule.GetName().c_str());
}

void TemplateCreateWindows::OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule,
                                               const std::vector<ScenarioBehavior*>& from)
{
    auto* made = dynamic_cast<ScenarioBehaviorTemplate*>(rule);
    // Mode 0 needs no rule, while 1 to 3 work on a template: mode 2 with an ordinary rule leaves
    // made null and is refused. The test comes before CloseWindow, so a refused request leaves an
    // open window as it is.
    if (mode < 0 || mode > 3 || (mode > 0 && !made) || !m_system) {
        Zel::LogWarning("TemplateCreateWindows::OpenTemplateDialog> nothing to open for mode %d", mode);
        return;
    }
    CloseWindow();
    const bool fromRules = !from.empty();
    // The expiry test must stay first in the callback, as m_list is reached through this, which
    // may be gone by then. fromRules is copied because the callback runs after from may have
    // ended.
    auto done = [this, alive = std::weak_ptr<int>(m_alive), fromRules](DlgTemplateCreate& dialog) {
        const KUID asset = dialog.GetTemplateAsset();
        // Only a saved template changes the session; a cancelled one leaves its rules as they are.
        if (alive.expired() || !m_list || asset.IsNull())
            return;
        if (fromRules)
            m_list->OnTemplateFromSelectionDone(dialog.GetMode(), asset);
        else
            m_list->OnTemplateDialogDone(dialog.GetMode(), asset);
    };
    auto* window = new DlgTemplateCreateWindow(m_system, m_rules.GetHost(), m_index, m_makeServices, m_run,
                                               std::move(done), &m_window);
    m_window = window;
    if (fromRules)
        window->OpenFromRules(from);
    else
        window->Open(mode, made);
    // Opening can already end in a close, which clears the slot. So the slot is tested here, not
    // the local pointer, which would still hold the old address.
    if (m_window)
        window->TakeFocus();
}
