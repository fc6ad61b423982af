/*
 * Shows the installed rules in a picker window and reports the chosen asset, and hands property
 * and template requests to the host. A pick copies names and KUIDs out of the index, sorts them,
 * opens the window and fills its rows; the answer comes later from the window's callback. m_open
 * doubles as the window's owner slot, which is how a later pick or the destructor finds a picker
 * still open.
 */
#include "rules/RulePickerDialogs.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "propedit/DlgPropEditWindow.h"

#include <algorithm>
#include <memory>
#include <utility>

RulePickerDialogs::~RulePickerDialogs()
{
    if (DlgPropEditWindow* open = GetOpenPicker())
        open->GetPrompt().Close();
}

DlgPropEditWindow* RulePickerDialogs::GetOpenPicker() const
{
    return dynamic_cast<DlgPropEditWindow*>(m_open);
}

void RulePickerDialogs::PickRule(bool templatesToo, std::function<void(bool accepted, const KUID& chosen)> answer)
{
    if (DlgPropEditWindow* open = GetOpenPicker())
        open->GetPrompt().Close();
    if (!m_system) {
        if (answer)
            answer(false, KUID::Null());
        return;
    }
    // The installed rules by name, read under the index lock, before any window opens.
    std::vector<std::pair<std::string, KUID>> rules;
    {
        const std::vector<AssetIndexRec*> records = m_index.SnapshotRecords();
        m_index.LockIndex();
        // Names and KUIDs are copied while the lock is held, so the sort and the window work
        // without touching the records.
        for (const AssetIndexRec* record : records)
            if (KOBMatchListFilter(record->kindCodes.View(), templatesToo ? "RU|RLTM" : "RU"))
                rules.emplace_back(std::string(record->name.View()), record->kuid);
        m_index.UnlockIndex();
    }
    // The comparison is bytewise, so "Zebra" sorts before "apple"; equal names keep the snapshot's
    // order.
    std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Closing the prompt after an accept can report again; the shared flag lets only the first
    // report reach the caller.
    auto answered = std::make_shared<bool>(false);
    auto* window = new DlgPropEditWindow(
        m_system,
        [answer, answered, run = m_run](DlgPropEdit& prompt) {
            if (*answered)
                return;
            *answered = true;
            const bool accepted = prompt.GetResult() == 0;
            const KUID chosen = accepted ? prompt.GetSelectedKUID() : KUID::Null();
            if (answer && run)
                run([&] { answer(accepted, chosen); });
            else if (answer)
                answer(accepted, chosen);
            prompt.Close();
        },
        std::string(), "$pedt_behavior_list_lbl", DlgPropEdit::kList, 0.0f, 255.0f, 1.0f,
        DlgPropEdit::kReportCancel | DlgPropEdit::kReportClose, &m_open);
    m_open = window;
    // The rows are rule assets: each shows its thumbnail.
    window->ShowAssetImages();
    if (templatesToo)
        window->AddListEntry(window->Localise("$template_create_new_blank"), 0, KUID::Null());
    // Value 0 stays reserved for the blank entry even when that is not listed: rules[0] gets 1,
    // rules[1] gets 2.
    for (size_t i = 0; i < rules.size(); ++i)
        window->AddListEntry(rules[i].first, int32_t(i + 1), rules[i].second);
    // The typed keys choose the rule, Enter accepts: they are the picker's, not the window's below.
    window->TakeFocus();
}

void RulePickerDialogs::EditProperties(ScenarioBehavior& rule, bool readOnly)
{
    if (m_host)
        m_host->EditProperties(rule, readOnly);
}

void RulePickerDialogs::OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule,
                                           const std::vector<ScenarioBehavior*>& fromRules)
{
    if (m_host)
        m_host->OpenTemplateDialog(mode, rule, fromRules);
}
