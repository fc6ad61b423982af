/*
 * Runs the dialog that builds or edits a rule template held in a rule list of its own. Init fills
 * that list and the property rows; later row edits go through OnPropertyChanged, which keeps each
 * row and the template's property in step. Saving passes from Validate to Save to SaveStep, and
 * Close ends the dialog once. Answers from other dialogs may arrive late, so their callbacks test
 * m_alive and m_closed before they act.
 */
#include "templates/DlgTemplateCreate.h"

#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXString.h"

#include <filesystem>

std::vector<std::string> LoadTemplatePropertyTypes(const std::string& path)
{
    std::vector<std::string> types;
    const std::filesystem::path file(path);
    // The accessor works on a folder, so the path is split: "a/b.txt" opens folder "a" and loads
    // "b.txt" from it.
    HolvarAssetAccessorFolder folder(CXString(file.parent_path().string().c_str()), CXString("template-types"));
    TagContainer config;
    // With an empty list TypeIndex finds nothing, so Validate then refuses any template that has
    // property rows.
    if (!config.LoadFromFile(&folder, CXString(file.filename().string().c_str())))
        return types;
    for (uint64_t i = 0; i < config.GetTagCount(); ++i)
        types.push_back(config.GetTagName(i).TextOrEmpty());
    return types;
}

namespace
{
// Keeps what stands before the first comma: "a,b,c" gives "a", and text without a comma comes back
// whole.
std::string Cut(const std::string& type)
{
    const size_t comma = type.find(',');
    return comma == std::string::npos ? type : type.substr(0, comma);
}
// Compares without regard to case, so "None" equals "none". The casts matter because std::tolower
// is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

DlgTemplateCreate::DlgTemplateCreate(BehaviorHost& host, ProfileRuleList& list, TemplateCreateServices& services,
                                     Callback callback, int32_t addButtonTop)
    : m_host(host), m_list(list), m_services(services), m_callback(std::move(callback)),
      m_rules(std::make_unique<BehaviorList>(host)), m_addTop(addButtonTop)
{
    m_types = m_services.GetPropertyTypes();
    m_title = m_services.Localise("$template_create_title");
    // Indexing creates each entry with its defaults. GetButton uses at(), which throws for an id
    // that has no entry.
    for (const char* id : {"BADD", "BDEL", "BEDT", "BMUP", "BMDN", "BMLT", "BMRT"})
        m_buttons[id];
}

// Defaulted here and not in the header, where BehaviorList is only declared: the unique_ptr needs
// the complete type to delete it.
DlgTemplateCreate::~DlgTemplateCreate() = default;

ScenarioBehaviorTemplate* DlgTemplateCreate::GetTemplate() const
{
    return m_rules->GetTemplateEditRoot();
}

void DlgTemplateCreate::Init(int32_t mode, ScenarioBehaviorTemplate* rule)
{
    // Without a rule there is nothing to edit or clone, so any mode falls back to 0, a blank
    // template.
    m_mode = rule ? mode : 0;
    if (m_mode == 2 || m_mode == 3)
    {
        // Mode 2 passes true for a new version of the asset, mode 3 false for a separate new
        // asset.
        const KUID clone = m_services.CloneTemplateAsset(rule->GetAssetKUID(), m_mode == 2);
        if (!clone.IsNull())
        {
            m_templateAsset = clone;
            // The copy takes the rule's values over the cloned asset's members.
            ScenarioBehaviorTemplate values(*m_rules, clone);
            values.SetPropertiesSoup(rule->GetPropertiesSoup());
            // The list must not keep this pointer, since values is a local that ends with this
            // block.
            m_rules->EditTemplate(&values);
        }
        // Catches a failed clone as well as a clone whose template has no spec. Only the second
        // leaves an asset to delete. Close runs the callback before Init returns, so a caller
        // should check IsClosed afterwards.
        if (!GetTemplate() || !GetTemplate()->HasTemplateSpec())
        {
            m_services.ShowWarning(m_services.Localise("$template_clone_failed"), "", nullptr);
            if (!m_templateAsset.IsNull())
                m_services.DeleteAsset(m_templateAsset);
            m_templateAsset = KUID();
            Close();
            return;
        }
    }
    else
        // Mode 1 edits a copy of the session's rule: the dialog's list never
        // holds, and so never frees, a rule of the session.
        m_rules->EditTemplate(m_mode == 1 ? rule : nullptr);
    if (m_mode == 1)
        m_title = m_services.Localise("$template_create_title_edit");
    FillFromTemplate();
    UpdateRuleButtons(*m_rules, m_list, m_buttons, [this](const std::string& k) { return m_services.Localise(k); });
}

void DlgTemplateCreate::FillFromTemplate()
{
    ScenarioBehaviorTemplate* t = GetTemplate();
    if (!t || !t->HasTemplateSpec())
        return;
    TagContainer config;
    std::string name, assetDescription;
    if (!m_host.GetTemplateSpec(t->GetAssetKUID(), config, name, assetDescription))
        return;
    m_assetDescription = assetDescription;
    // Texts through the language's table first, then the default one.
    const TagContainer local = config.GetSoup(Zel::PString(m_host.GetLanguageTableTag().c_str()));
    const TagContainer strings = config.GetSoup(Zel::PString("string-table"));
    // A key found in neither table is returned as it is, so text written directly into the config
    // shows unchanged.
    auto lookup = [&](const std::string& key) {
        const Zel::PString tag(key.c_str());
        if (local.HasTag(tag))
            return std::string(local.GetString(tag).TextOrEmpty());
        if (strings.HasTag(tag))
            return std::string(strings.GetString(tag).TextOrEmpty());
        return key;
    };
    m_description = lookup(config.GetString(Zel::PString("template-description")).TextOrEmpty());
    t->SetTemplateDescription(m_description);
    // The properties in the asset's own order.
    const TagContainer properties = config.GetSoup(Zel::PString("template-properties"));
    // AddPropertyRow adds only those properties the template lacks, so ones it already holds keep
    // their state and just gain a row.
    for (uint64_t i = 0; i < properties.GetTagCount(); ++i)
    {
        const Zel::PString id = properties.GetTagName(i);
        const TagContainer entry = properties.GetSoup(id);
        AddPropertyRow(id.TextOrEmpty(), lookup(entry.GetString(Zel::PString("display-name")).TextOrEmpty()),
                       entry.GetString(Zel::PString("type")).TextOrEmpty());
    }
}

// Turns existing rules into the template's content. It resets the mode but leaves rows, title and
// description as they were.
void DlgTemplateCreate::LoadRules(const std::vector<ScenarioBehavior*>& rules)
{
    m_mode = 0;
    m_rules->CreateTemplateFromRules(rules);
}

std::string DlgTemplateCreate::NewPropertyId() const
{
    // Starts at the row count and counts up past ids in use. With rows "prop0" and "prop2", n
    // starts at 2, "prop2" is taken and "prop3" is returned. Committed ids are compared because
    // those are the names the template knows, whatever is typed in the boxes.
    for (size_t n = m_rows.size();; ++n)
    {
        const std::string id = "prop" + std::to_string(n);
        bool taken = false;
        for (const Row& r : m_rows)
            taken = taken || r.committedId == id;
        if (!taken)
            return id;
    }
}

std::string DlgTemplateCreate::TypeName(int32_t index) const
{
    // An index outside the list, such as the -1 that TypeIndex returns for an unknown name, gives
    // an empty type, which stands for a property without a type.
    return index >= 0 && size_t(index) < m_types.size() ? m_types[size_t(index)] : std::string();
}

int32_t DlgTemplateCreate::TypeIndex(const std::string& type) const
{
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i] == type)
            return int32_t(i);
    return -1;
}

void DlgTemplateCreate::AddPropertyRow(const std::string& id, const std::string& displayName, const std::string& type)
{
    // An existing property is left untouched. For a new one, the rename with both ids equal serves
    // to set the display name.
    if (ScenarioBehaviorTemplate* t = GetTemplate(); t && !t->HasTemplateProperty(id))
    {
        t->AddTemplateProperty(id, type);
        t->RenameTemplateProperty(id, id, displayName, type);
    }
    Row row;
    row.committedId = id;
    row.idText = id;
    row.nameText = displayName;
    row.typeIndex = TypeIndex(type);
    // The row takes the add button's place, 7 lower, and the button moves down by one spacing.
    // Starting from 0, two rows land at 7 and 39 and the button at 64.
    row.top = m_addTop + 7;
    m_rows.push_back(row);
    m_addTop += kRowSpacing;
}

void DlgTemplateCreate::EditRowId(size_t row, const std::string& text)
{
    if (row >= m_rows.size())
        return;
    // The typed text is stored even if it is then refused, so the box keeps what the user wrote
    // while committedId still names the property in the template.
    m_rows[row].idText = text;
    OnPropertyChanged(row, false);
}

void DlgTemplateCreate::EditRowName(size_t row, const std::string& text)
{
    if (row >= m_rows.size())
        return;
    m_rows[row].nameText = text;
    OnPropertyChanged(row, false);
}

void DlgTemplateCreate::ChooseRowType(size_t row, int32_t index)
{
    if (row >= m_rows.size())
        return;
    m_rows[row].typeIndex = index;
    // True marks a type change, which is the only edit that existing bindings can block.
    OnPropertyChanged(row, true);
}

std::string DlgTemplateCreate::Message(const std::string& key,
                                       const std::vector<std::pair<std::string, std::string>>& fields) const
{
    std::string text = m_services.Localise(key);
    for (const auto& [field, value] : fields)
    {
        const std::string marker = "$(" + field + ")";
        // The search resumes behind the inserted value, so a value that contains its own marker is
        // not expanded again and the loop ends.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    }
    return text;
}

void DlgTemplateCreate::OnPropertyChanged(size_t index, bool fromType)
{
    ScenarioBehaviorTemplate* t = GetTemplate();
    if (!t)
        return;
    Row& row = m_rows[index];
    const uint32_t bindings = t->CountBindings(row.committedId);
    const std::string current = t->GetTemplatePropertyType(row.committedId);
    // A property without a type yet may take one even when rules bind it.
    if (fromType && bindings > 0 && !current.empty() && TypeName(row.typeIndex) != current)
    {
        row.typeIndex = TypeIndex(current);
        m_services.ShowWarning(Message("$template_create_err_type_bound",
                                       {{"ID", row.committedId}, {"BIND_COUNT", std::to_string(bindings)}}),
                               "", nullptr);
        return;
    }
    const std::string& id = row.idText;
    // An unchanged id skips these tests, as the template already has a property of that name: the
    // row's own. A refused id also holds back the name and type, and the next accepted edit writes
    // all three together. For example, "my prop" sets idError and "my_prop" then renames the
    // property.
    if (id != row.committedId && (id.empty() || t->HasTemplateProperty(id) || id.find(' ') != std::string::npos))
    {
        row.idError = true;
        return;
    }
    row.idError = false;
    t->RenameTemplateProperty(row.committedId, id, row.nameText, TypeName(row.typeIndex));
    // Updated only after the rename, which needs the old id to find the property.
    row.committedId = id;
}

void DlgTemplateCreate::AskRemoveProperty(size_t index)
{
    ScenarioBehaviorTemplate* t = GetTemplate();
    if (!t || index >= m_rows.size())
        return;
    // The id is remembered instead of the row index, because rows can shift before the answer
    // comes.
    m_pendingRemoval = m_rows[index].committedId;
    const uint32_t n = t->CountBindings(m_pendingRemoval);
    // The text has separate forms for none, one and several bindings, while the suppress id tells
    // only unbound from bound.
    const char* key = n == 0   ? "$template_create_prompt_remove_0"
                      : n == 1 ? "$template_create_prompt_remove_1"
                               : "$template_create_prompt_remove_2";
    std::vector<std::pair<std::string, std::string>> fields = {{"PROP_ID", m_pendingRemoval}};
    if (n > 0)
        fields.emplace_back("BIND_COUNT", std::to_string(n));
    m_services.ShowWarning(Message(key, fields),
                           n == 0 ? "template_create_prompt_remove_0" : "template_create_prompt_remove_1",
                           [this, alive = std::weak_ptr<int>(m_alive)](bool accepted) {
                               // This must come before any member is touched: once the dialog is
                               // destroyed, m_alive is gone and this dangles.
                               if (alive.expired())
                                   return;
                               const std::string id = m_pendingRemoval;
                               // Cleared on refusal too, so no old request stays behind.
                               m_pendingRemoval.clear();
                               if (!accepted || m_closed)
                                   return;
                               ScenarioBehaviorTemplate* tmpl = GetTemplate();
                               // Looks the row up afresh by its committed id; if no row has that
                               // id any more, nothing is removed.
                               for (size_t i = 0; i < m_rows.size(); ++i)
                                   if (m_rows[i].committedId == id)
                                   {
                                       if (tmpl)
                                           tmpl->RemoveTemplateProperty(id);
                                       m_rows.erase(m_rows.begin() + int64_t(i));
                                       // Closes the gap left by the row. With rows at 7, 39 and
                                       // 71, removing the middle one moves the last to 39 and the
                                       // add button from 96 to 64.
                                       for (size_t k = i; k < m_rows.size(); ++k)
                                           m_rows[k].top -= kRowSpacing;
                                       m_addTop -= kRowSpacing;
                                       break;
                                   }
                           });
}

void DlgTemplateCreate::SetDescriptionText(const std::string& text)
{
    m_description = text;
    if (ScenarioBehaviorTemplate* t = GetTemplate())
        t->SetTemplateDescription(text);
}

// Stops at the first failure, checking the description, then the rows, then the child rules with
// their bindings. The message pointer may be null when only the result matters. Indexes in the
// messages count from 0.
bool DlgTemplateCreate::Validate(std::string* message)
{
    auto fail = [&](const std::string& key, const std::vector<std::pair<std::string, std::string>>& fields) {
        if (message)
            *message = Message(key, fields);
        return false;
    };
    ScenarioBehaviorTemplate* t = GetTemplate();
    if (!t || t->GetDescription().empty())
        return fail("$template_create_warn_no_desc", {});
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        const Row& r = m_rows[i];
        if (r.idText.empty())
            return fail("$template_create_warn_no_prop_id", {{"INDEX", std::to_string(i)}});
        // Comparing with earlier rows only reports the later one of a pair: if rows 0 and 2 share
        // an id, INDEX is 2.
        for (size_t k = 0; k < i; ++k)
            if (m_rows[k].idText == r.idText)
                return fail("$template_create_warn_dupe_prop_id", {{"INDEX", std::to_string(i)}});
        if (r.nameText.empty())
            return fail("$template_create_warn_no_prop_name", {{"ID", r.idText}});
        if (r.typeIndex < 0 || size_t(r.typeIndex) >= m_types.size())
            return fail("$template_create_warn_inv_prop_type", {{"ID", r.idText}});
    }
    const std::vector<ScenarioBehavior*> members = t->GetMembers();
    if (members.empty())
        return fail("$template_create_warn_no_rules", {});
    for (size_t i = 0; i < members.size(); ++i)
    {
        ScenarioBehavior& m = *members[i];
        const std::string index = std::to_string(i);
        // A child whose relationship icon is "none", in any case, counts as invalid even if it is
        // configured correctly.
        if (!m.IsCorrectlyConfigured() || SameText(m.GetChildRelationshipIcon(), "none"))
            return fail("$template_create_warn_child_invalid", {{"INDEX", index}});
        const TagContainer& bindings = m.GetTemplateBindings();
        for (uint64_t b = 0; b < bindings.GetTagCount(); ++b)
        {
            const TagContainer binding = bindings.GetSoupAt(b);
            const std::string ruleProperty = binding.GetString(Zel::PString("rule-property")).TextOrEmpty();
            const std::string templateProperty = binding.GetString(Zel::PString("template-property")).TextOrEmpty();
            if (!t->HasTemplateProperty(templateProperty))
                return fail("$template_create_warn_unknown_bind",
                            {{"INDEX", index}, {"PROP_NAME", ruleProperty}, {"PROP_ID", templateProperty}});
            std::string ruleType;
            // Without a script ruleType stays empty and then agrees only with a template property
            // that has no type.
            if (m.GetScript())
                m.GetScript()->GetPropertyType(ruleProperty, ruleType);
            // Only the part before the comma is compared, so a rule type "a,b" fits a template
            // property of type "a". The template's type is not cut.
            ruleType = Cut(ruleType);
            const std::string bindType = t->GetTemplatePropertyType(templateProperty);
            if (ruleType != bindType)
                return fail("$template_create_warn_bind_type_err", {{"INDEX", index},
                                                                    {"PROP_NAME", ruleProperty},
                                                                    {"PROP_TYPE", ruleType},
                                                                    {"BIND_ID", templateProperty},
                                                                    {"BIND_TYPE", bindType}});
        }
    }
    return true;
}

void DlgTemplateCreate::Save()
{
    ScenarioBehaviorTemplate* t = GetTemplate();
    const bool spec = t && t->HasTemplateSpec();
    // The boxes are filled in only for a template that already has a spec; otherwise they start
    // empty.
    m_services.OpenSaveAsset(spec ? t->GetName() : std::string(), spec ? m_assetDescription : std::string(),
                             [this, alive = std::weak_ptr<int>(m_alive)](const std::string& n, const std::string& d) {
                                 // If this dialog is gone, true lets the save dialog close, as
                                 // there is nothing left to save.
                                 return alive.expired() || SaveStep(n, d);
                             });
}

bool DlgTemplateCreate::SaveStep(const std::string& name, const std::string& description)
{
    ScenarioBehaviorTemplate* t = GetTemplate();
    if (!t || m_closed)
        return true;
    t->SetTemplateNames(name, description);
    std::vector<BehaviorResult> log;
    const bool saved = t->SaveTemplateAsset(log);
    bool errors = !saved;
    // A save that reports success still counts as failed if any result has severity 3 or higher.
    for (const BehaviorResult& r : log)
        errors = errors || r.severity >= 3;
    if (errors)
    {
        m_services.ShowResults(m_services.Localise("$template_save_failed"), log);
        // False keeps the save dialog open and this dialog unclosed, so the user can try again.
        return false;
    }
    // Set before Close so that the callback can read the saved asset from GetTemplateAsset.
    m_templateAsset = t->GetAssetKUID();
    Close();
    return true;
}

void DlgTemplateCreate::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (id == "LIST" && code == 111)
    {
        // The list's event 111 refreshes the buttons from the current rules; apart from this, only
        // code 1 leads to an action below.
        UpdateRuleButtons(*m_rules, m_list, m_buttons, [this](const std::string& k) { return m_services.Localise(k); });
        return;
    }
    if (id == "DESC" && code == 108)
        return;
    if (code != 1)
        return;
    // find does not create an entry for an unknown id. Ids without an entry skip the disabled test
    // and go on to the chain below.
    auto button = m_buttons.find(id);
    if (button != m_buttons.end() && button->second.disabled)
        return;
    if (id == "BADD")
        m_list.AddRule();
    else if (id == "BDEL")
        m_list.DeleteSelected();
    else if (id == "BEDT")
        m_list.EditSelected();
    else if (id == "BMDN")
        m_list.MoveDown();
    else if (id == "BMLT")
        m_list.LowerLevel();
    else if (id == "BMRT")
        m_list.RaiseLevel();
    else if (id == "BMUP")
        m_list.MoveUp();
    else if (id == "ADDP")
        AddPropertyRow(NewPropertyId(), "", "");
    else if (id == "VW_L")
    {
        std::string message;
        // A failed check does not forbid saving: the warning shows the first failure, and
        // accepting it saves anyway.
        if (Validate(&message))
            Save();
        else
            m_services.ShowWarning(message + "\n\n" + m_services.Localise("$template_create_warn_extra_general"),
                                   "DlgWarning!IsCorrectlyConfigured",
                                   [this, alive = std::weak_ptr<int>(m_alive)](bool accepted) {
                                       // The order matters, since m_closed may only be read once
                                       // the dialog is known to exist. A dialog closed while the
                                       // warning was up ignores the answer.
                                       if (!alive.expired() && accepted && !m_closed)
                                           Save();
                                   });
    }
    else if (id == "VW_R")
    {
        // A clone (or a saved copy) the user gives up goes again.
        if (!m_templateAsset.IsNull())
            m_services.DeleteAsset(m_templateAsset);
        // Cleared before Close, so the callback sees a null asset and not the deleted one.
        m_templateAsset = KUID();
        Close();
    }
}

void DlgTemplateCreate::Close()
{
    if (m_closed)
        return;
    // Set before the callback, so a Close called from inside it returns at once and the callback
    // runs a single time. The callback must leave the dialog alive, because m_services is still
    // used after it.
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    m_services.CloseWindow();
}
