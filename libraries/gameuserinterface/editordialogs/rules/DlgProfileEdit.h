#pragma once

#include "streams/CXStreamDynamicBuffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class BehaviorList;
class ScenarioBehavior;
struct SessionData;

// The rule list element the dialog drives: it adds, deletes, moves, nests and
// edits the world's rules itself and tells which rules are selected.
class ProfileRuleList
{
public:
    virtual ~ProfileRuleList() = default;
    virtual void ShowRunTimeState(bool on) = 0;
    virtual void ClearSelection() = 0;
    virtual void AddRule() = 0;
    virtual void DeleteSelected() = 0;
    // Opens the properties of the selected rule (a template's rule: the
    // template properties).
    virtual void EditSelected() = 0;
    virtual void MoveUp() = 0;
    virtual void MoveDown() = 0;
    virtual void LowerLevel() = 0;
    virtual void RaiseLevel() = 0;
    // In selection order.
    virtual std::vector<ScenarioBehavior*> GetSelection() const = 0;
    virtual bool AllowsEditingAll() const = 0;
    virtual bool IsViewOnly(const ScenarioBehavior& rule) const = 0;
};

// The states of the rule buttons ("BADD", "BDEL", "BEDT", "BMUP", "BMDN",
// "BMLT", "BMRT") for the list's selection and view-only rules.
struct RuleButton
{
    bool disabled = false;
    std::string caption, tooltip;
};
void UpdateRuleButtons(const BehaviorList& rules, const ProfileRuleList& list, std::map<std::string, RuleButton>& buttons,
                       const std::function<std::string(const std::string&)>& localise);

// What the dialog needs of the world besides its rules.
class ProfileEditServices
{
public:
    virtual ~ProfileEditServices() = default;
    virtual SessionData* GetSessionData(bool create) = 0;
    virtual void SetSessionChanged() = 0;
    // A driver module is the world's current one.
    virtual bool IsDriving() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The session's name, description and rules. Rule edits act on the world's
// list at once; the rules as they were at opening are kept as their stream,
// which cancel loads back (templates rebuilt from their bindings). The name
// and the description change only on accept, which marks the session changed.
class DlgProfileEdit
{
public:
    using Button = RuleButton;

    DlgProfileEdit(BehaviorList& rules, ProfileRuleList& list, ProfileEditServices& services, bool hasName = true,
                   bool hasDescription = true);

    void OnChildEvent(const std::string& id, int32_t code);
    void UpdateButtons();
    void ApplySessionText();
    void UndoChanges();

    void SetNameText(const std::string& t) { m_name = t; }
    void SetDescriptionText(const std::string& t) { m_description = t; }
    const std::string& GetNameText() const { return m_name; }
    const std::string& GetDescriptionText() const { return m_description; }
    const Button& GetButton(const std::string& id) const { return m_buttons.at(id); }
    const std::string& GetTitle() const { return m_title; }
    CXStreamDynamicBuffer& GetSnapshot() { return m_snapshot; }
    bool IsClosed() const { return m_closed; }

private:
    void Close();

    BehaviorList& m_rules;
    ProfileRuleList& m_list;
    ProfileEditServices& m_services;
    bool m_hasName, m_hasDescription;
    std::string m_name, m_description, m_title;
    CXStreamDynamicBuffer m_snapshot;
    std::map<std::string, Button> m_buttons;
    bool m_closed = false;
};
