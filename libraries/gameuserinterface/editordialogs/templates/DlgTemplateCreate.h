#pragma once

#include "kuid/KUID.h"
#include "rules/DlgProfileEdit.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BehaviorHost;
class BehaviorList;
class ScenarioBehavior;
class ScenarioBehaviorTemplate;
struct BehaviorResult;

// The type names of template properties: the top-level tag names, in file
// order, of "template-property-types.txt"; empty when the file cannot be read.
std::vector<std::string> LoadTemplatePropertyTypes(const std::string& path);

// What the template dialog needs of the asset database and the window system.
class TemplateCreateServices
{
public:
    using Answer = std::function<void(bool accepted)>;
    // The save-asset dialog's answer: true when both dialogs are to close.
    using SaveStep = std::function<bool(const std::string& name, const std::string& description)>;
    virtual ~TemplateCreateServices() = default;
    // A clone of the template asset (a new version, or a new asset), opened
    // and committed; the null KUID on failure.
    virtual KUID CloneTemplateAsset(const KUID& asset, bool newVersion) = 0;
    virtual void DeleteAsset(const KUID& asset) = 0;
    // A warning with a suppress id (empty: none); the answer runs when it closes.
    virtual void ShowWarning(const std::string& text, const std::string& suppressId, Answer answer) = 0;
    virtual void ShowResults(const std::string& title, const std::vector<BehaviorResult>& log) = 0;
    // The save-asset dialog for a new asset, its boxes filled.
    virtual void OpenSaveAsset(const std::string& name, const std::string& description, SaveStep save) = 0;
    virtual std::vector<std::string> GetPropertyTypes() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// Builds a session-rule template: its child rules, description and typed
// properties, checked before it is saved as a "behavior-template" asset.
// The dialog edits a copy in a rule list of its own: a session's template
// rule is never moved into it.
class DlgTemplateCreate
{
public:
    static constexpr int32_t kRowSpacing = 32;
    struct Row
    {
        std::string committedId;
        std::string idText, nameText;
        int32_t typeIndex = -1;
        bool idError = false;
        int32_t top = 0;
    };
    using Callback = std::function<void(DlgTemplateCreate&)>;

    DlgTemplateCreate(BehaviorHost& host, ProfileRuleList& list, TemplateCreateServices& services, Callback callback,
                      int32_t addButtonTop = 0);
    ~DlgTemplateCreate();

    // 0 blank, 1 edit the rule, 2 a new version of its asset, 3 a copy.
    void Init(int32_t mode, ScenarioBehaviorTemplate* rule);
    void LoadRules(const std::vector<ScenarioBehavior*>& rules);
    // True when the template may be saved; else the first failure's message.
    bool Validate(std::string* message);
    void AddPropertyRow(const std::string& id, const std::string& displayName, const std::string& type);
    std::string NewPropertyId() const;
    // The user's edits of a row; each reports a value change.
    void EditRowId(size_t row, const std::string& text);
    void EditRowName(size_t row, const std::string& text);
    void ChooseRowType(size_t row, int32_t index);
    void AskRemoveProperty(size_t row);
    void SetDescriptionText(const std::string& text);
    void OnChildEvent(const std::string& id, int32_t code);
    void Close();

    ScenarioBehaviorTemplate* GetTemplate() const;
    BehaviorList& GetRules() { return *m_rules; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    const KUID& GetTemplateAsset() const { return m_templateAsset; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetAddButtonTop() const { return m_addTop; }
    int32_t GetContentHeight() const { return kRowSpacing * int32_t(m_rows.size()) + 52; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetDescriptionText() const { return m_description; }
    const RuleButton& GetButton(const std::string& id) const { return m_buttons.at(id); }
    bool IsClosed() const { return m_closed; }

private:
    void OnPropertyChanged(size_t row, bool fromType);
    std::string TypeName(int32_t index) const;
    int32_t TypeIndex(const std::string& type) const;
    void FillFromTemplate();
    void Save();
    bool SaveStep(const std::string& name, const std::string& description);
    std::string Message(const std::string& key, const std::vector<std::pair<std::string, std::string>>& fields) const;

    BehaviorHost& m_host;
    ProfileRuleList& m_list;
    TemplateCreateServices& m_services;
    Callback m_callback;
    std::unique_ptr<BehaviorList> m_rules;
    std::vector<std::string> m_types;
    int32_t m_mode = 0;
    KUID m_templateAsset;
    std::vector<Row> m_rows;
    std::string m_pendingRemoval;
    std::string m_title, m_description, m_assetDescription;
    int32_t m_addTop;
    std::map<std::string, RuleButton> m_buttons;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
