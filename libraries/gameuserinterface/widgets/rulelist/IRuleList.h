#pragma once

#include "list/DisplayListX.h"
#include "listdraw/ListDrawing.h"

#include "bus/NuMessagePipe.h"
#include "containers/TagContainer.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BehaviorList;
class IScrollBar;
class ScenarioBehavior;
class ScenarioBehaviorTemplate;

// One row of a rule list: the rule (not owned) and what its row shows, read
// from the rule and its parent by Refresh.
struct RuleEntry
{
    explicit RuleEntry(ScenarioBehavior* shown) : rule(shown) {}
    // Relation kinds: 2 none, 3 unknown, 4 simultaneous, 5 sequential, -1 an
    // own icon (a KUID, or a file inside the parent rule's asset).
    static constexpr int32_t kRelationNone = 2;
    static constexpr int32_t kRelationUnknown = 3;
    static constexpr int32_t kRelationSimultaneous = 4;
    static constexpr int32_t kRelationSequential = 5;
    static constexpr int32_t kRelationOwnIcon = -1;

    void Refresh();

    ScenarioBehavior* rule;
    int32_t relationKind = kRelationUnknown;
    Zel::PString relationTip;
    // The own relation icon: the asset's KUID text, or the file's path
    // inside the parent's asset folder (empty: none, or refused).
    std::string relationIcon;
    int32_t sequence = 0;
    bool hasRelation = true;
    std::string description;
    bool configured = true;
};

// Where the rule list asks the user to confirm a deletion. Confirm answers
// true while the question is open; the answer comes through the callback.
class RuleListWarnings
{
public:
    virtual ~RuleListWarnings() = default;
    virtual bool Confirm(const std::string& message, std::function<void(bool accepted)> answer) = 0;
};

// The session editor's dialogs as the rule list opens them: the behaviour
// picker (its answer: the chosen asset, or the null KUID for "new blank
// template"), a rule's properties (read-only for a template's member outside
// template-contents mode) and the template dialog in a mode (0 new from the
// given rules, 1 edit, 2 new version, 3 clone; -1 a template's properties) whose completion calls
// OnTemplateDialogDone or OnTemplateFromSelectionDone.
class RuleListDialogs
{
public:
    virtual ~RuleListDialogs() = default;
    virtual void PickRule(bool templatesToo, std::function<void(bool accepted, const KUID& chosen)> answer) = 0;
    virtual void EditProperties(ScenarioBehavior& rule, bool readOnly) = 0;
    virtual void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule,
                                    const std::vector<ScenarioBehavior*>& fromRules) = 0;
};

// A session's rules (a BehaviorList, not owned) as an indented tree, one row
// per rule in the rules' own order. The rules hold all structure (position,
// indent, expanded, template membership); an edit changes the rules and then
// brings the rows back in line, so row i always shows the rule at position i
// between edits. A selected rule selects its descendants with it. Rows of a
// collapsed rule's descendants take no height.
//
// The edits refuse (the "cancel" sound, nothing changed) what would break the
// tree or touch a rule that belongs to a template outside template-contents
// mode. Copies go to the clipboard as text and in the private rule format;
// a cut removes the rules only once the copy was stored.
//
// One thread drives it (the interface's); it takes no lock.
class IRuleList : public DisplayListX<RuleEntry>
{
public:
    // Modifier bits of the interface module's word.
    static constexpr uint32_t kCtrl = 0x10 | 0x80;
    static constexpr uint32_t kShift = 0x02 | 0x20;
    static constexpr uint32_t kAlt = 0x08 | 0x40;
    static constexpr int32_t kSelectionChanged = 111;

    explicit IRuleList(IElement* owner);
    ~IRuleList() override;

    // ---- the rows ----
    void SetRuleList(BehaviorList* rules);
    BehaviorList* GetRules() const { return m_rules; }
    void RefreshAllEntries();
    void SortRowsByOrder();
    ScenarioBehavior* RuleAtRow(int32_t row) const;
    int32_t RowOfRule(const ScenarioBehavior* rule) const;

    // ---- selection ----
    ScenarioBehavior* GetSelectedRule(int32_t n) const;
    bool IsRuleSelected(const ScenarioBehavior* rule, bool throughAncestors) const;
    bool IsDirectlySelected(const ScenarioBehavior* rule) const;
    bool AnySelectedInTemplate() const;
    bool AnySelectedIsTemplate() const;
    bool IsSelectionContiguous() const;
    void SelectRange(ScenarioBehavior* a, ScenarioBehavior* b);
    void SelectRule(ScenarioBehavior* rule);
    void SelectFirst();
    void SelectLast();
    void SelectNext();
    void SelectPrevious();

    // ---- structure edits ----
    void InsertRule(ScenarioBehavior* rule, ScenarioBehavior* anchor);
    // Opens the behaviour picker; its answer goes to InsertChosenRule.
    void InsertNewRule();
    // A new rule of the asset after the first selected rule (before it with
    // insertAbove), nested as the rule before it allows, then selected.
    void InsertChosenRule(const KUID& asset);
    // The first selected rule's properties; false when nothing is selected.
    bool EditBehavior();
    void EditTemplate(bool newVersion);
    void CloneTemplate();
    void CreateTemplateFromSelection();
    void DeleteSelectedWithWarning();
    void IndentSelected();
    void OutdentSelected();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void MoveSelectedToTop();
    void MoveSelectedToBottom();
    void MoveSelectedToIndex(int32_t row);

    // ---- clipboard ----
    // Every rule selected directly or through an ancestor, with all descendants.
    std::set<ScenarioBehavior*> CollectSelectedRules() const;
    // False when nothing was selected or the private block was not stored.
    bool CopySelected();
    // Removes the selection only once it is on the clipboard.
    bool CutSelected();
    bool WriteRulesToClipboard(const std::set<ScenarioBehavior*>& rules);
    void PasteRules(int32_t row);

    // ---- element and template operations ----
    void Close() override;
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    int HandleMessage(NuMessageData& message) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    bool OnCellDoubleClicked(uint64_t pointer, UIPoint point, const ListCell& cell) override;
    void SetSelected(int32_t row, bool select) override;
    bool IsSelected(int32_t row) const override;
    bool IsRowDrawn(int32_t row, bool forDragImage) const override;
    float GetRowHeight(int32_t row) const override;
    int32_t HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const override;
    void RemoveSelected() override;
    void RemoveAt(int32_t row) override;
    void EndDrag(uint64_t pointer, UIPoint point, uint32_t flags) override;

    // ---- templates ----
    // The plain rule that replaces a template when it is converted.
    static constexpr KUID kPlainRule = KUID(-18, 1201, 0);
    // Modes of the template dialog: 0 new, 1 edited, 2 new version, 3 clone.
    // Its completion hands back the mode and the resulting template asset.
    void OnTemplateDialogDone(int32_t mode, const KUID& asset);
    void OnTemplateFromSelectionDone(int32_t mode, const KUID& asset);
    // A new plain rule at the template's indent and position (not yet added
    // to the rules); the template is deleted. None without the plain rule asset.
    ScenarioBehavior* ReplaceWithPlainRule(ScenarioBehaviorTemplate* rule);
    void ConvertSelectedTemplates();

    // The row's title: the asset's name, with the run states when shown.
    std::string TitleText(const RuleEntry& entry) const;

    // The context menu's items for the selection. A lone template known to
    // the asset database offers its edit ("new_template_vers" instead of
    // "edit_template" when the asset is built in or listed online) and clone.
    TagContainer BuildContextMenu() const;
    void OpenContextMenu(UIPoint screenPoint);

    // ---- settings ----
    void SetModifiers(uint32_t modifiers) { m_modifiers = modifiers; }
    void SetTemplateContentsMode(bool on) { m_templateContentsMode = on; }
    bool IsTemplateContentsMode() const { return m_templateContentsMode; }
    void SetShowStates(bool on) { m_showStates = on; }
    void SetWarnings(RuleListWarnings* warnings) { m_warnings = warnings; }
    void SetDialogs(RuleListDialogs* dialogs) { m_dialogs = dialogs; }
    // Where the edits the list starts outside its pointer and key input run
    // (a chosen context menu item, a finished drag): where the rules live,
    // when that is another thread. The runner runs the body and returns once
    // it has run; none: at once.
    using EditRunner = std::function<void(const std::function<void()>& body)>;
    void SetEditRunner(EditRunner run) { m_editRunner = std::move(run); }
    void SetInsertAbove(bool on) { m_insertAbove = on; }
    bool IsInsertAbove() const { return m_insertAbove; }
    // The refusals so far ("cancel" sounds), for owners and tests.
    int32_t GetRefusalCount() const { return m_refusals; }
    IScrollBar& GetOwnScrollBar() const { return *m_scrollBar; }
    bool IsMenuOpen() const;

private:
    using Positions = std::vector<std::pair<ScenarioBehavior*, uint32_t>>;
    using Indents = std::vector<std::pair<ScenarioBehavior*, int32_t>>;

    void Refuse();
    void RunEdit(const std::function<void()>& body) const { m_editRunner ? m_editRunner(body) : body(); }
    void OnMenuItem(const std::string& id);
    void FinishDrag();
    bool Ctrl() const { return (m_modifiers & kCtrl) != 0; }
    bool Shift() const { return (m_modifiers & kShift) != 0; }
    bool Alt() const { return (m_modifiers & kAlt) != 0; }
    bool IsLocked(const ScenarioBehavior* rule) const;
    std::vector<ScenarioBehavior*> TopSelectedRules() const;
    std::vector<ScenarioBehavior*> DirectlySelectedRules() const;
    void Reselect(const std::vector<ScenarioBehavior*>& rules);
    void MoveSelectedUpOnce(const std::vector<ScenarioBehavior*>& tops);
    // False when the move stopped at a top-level rule with no next sibling.
    bool MoveSelectedDownOnce(const std::vector<ScenarioBehavior*>& tops);
    bool FirstRuleSelectedDirectly() const;
    bool LastRuleSelected() const;
    ScenarioBehavior* MakeRule(const KUID& kuid, bool& made);
    // Inserts a new template of the asset after the anchor, or first when
    // atFront; null when the asset is no template.
    ScenarioBehaviorTemplate* InsertTemplate(const KUID& asset, ScenarioBehavior* anchor, bool atFront,
                                             int32_t indent);

    IElement* m_owner;
    std::unique_ptr<IScrollBar> m_scrollBar;
    NuMessagePipe m_menuPipe;
    BehaviorList* m_rules = nullptr;
    RuleListWarnings* m_warnings = nullptr;
    RuleListDialogs* m_dialogs = nullptr;
    EditRunner m_editRunner;
    bool m_warningPending = false;
    bool m_insertAbove = false;
    UIPoint m_cellPressPoint{-1.0f, -1.0f};
    bool m_templateContentsMode = false;
    bool m_showStates = false;
    uint32_t m_modifiers = 0;
    int32_t m_refusals = 0;
    float m_lineColour[4] = {39 / 255.0f, 75 / 255.0f, 92 / 255.0f, 1.0f};
    float m_highlightColour[4] = {229 / 255.0f, 176 / 255.0f, 43 / 255.0f, 1.0f};
    float m_oddRowColour[4] = {25 / 255.0f, 42 / 255.0f, 51 / 255.0f, 1.0f};
    float m_evenRowColour[4] = {8 / 255.0f, 30 / 255.0f, 38 / 255.0f, 1.0f};
    ListDrawing::AssetTextures m_elementTextures;
    std::shared_ptr<IRuleList*> m_alive;
};

// The layout keyword "rulelist"; the program registers it at start-up with
// the other layout keywords.
void RegisterRuleListLayoutElements();
