#pragma once

#include "IRuleList.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class AssetIndex;
class DialogRect;
class DlgPropEditWindow;
class UIWindowSystem;

// What the session editor opens for the rule list beyond the picker: a
// rule's properties and the template dialogs (their windows are the host's).
class RuleListHost
{
public:
    virtual ~RuleListHost() = default;
    virtual void EditProperties(ScenarioBehavior& rule, bool readOnly) = 0;
    virtual void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule,
                                    const std::vector<ScenarioBehavior*>& fromRules) = 0;
};

// The rule list's dialogs in the session editor. The behaviour picker is a
// value prompt window of the list kind, captioned "$pedt_behavior_list_lbl":
// first (where templates may be made) "$template_create_new_blank" (value 0,
// the null KUID), then every installed rule asset of the index (category
// "RU", and "RLTM" templates where templates may be made) by name, with
// values from 1. Accept answers the chosen asset (the null KUID for a new
// blank template); cancel or close answers "not accepted"; one picker at a
// time, a second pick closing the first. Without a window system the pick
// is answered "not accepted" at once. The answer runs through the runner
// when one is given (where the rules live), else where the window's accept
// or cancel happened.
class RulePickerDialogs final : public RuleListDialogs
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

    RulePickerDialogs(UIWindowSystem* system, AssetIndex& index, RuleListHost* host, Runner run = nullptr)
        : m_system(system), m_index(index), m_host(host), m_run(std::move(run))
    {
    }
    ~RulePickerDialogs() override;

    void PickRule(bool templatesToo, std::function<void(bool accepted, const KUID& chosen)> answer) override;
    void EditProperties(ScenarioBehavior& rule, bool readOnly) override;
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule,
                            const std::vector<ScenarioBehavior*>& fromRules) override;

    DlgPropEditWindow* GetOpenPicker() const;

private:
    UIWindowSystem* m_system;
    AssetIndex& m_index;
    RuleListHost* m_host;
    Runner m_run;
    DialogRect* m_open = nullptr; // cleared by the window when it closes
};
