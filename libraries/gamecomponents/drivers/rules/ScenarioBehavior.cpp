/*
 * Ties an entry of the rule list to the script instance that does its work, and saves and restores
 * the engine's side of it. The list loader makes a rule through the factory, Load fills it from
 * the stream, and InitialiseScript later creates the script and hands over the properties held
 * back until then. Tree relations are not stored but derived from order and indent through the
 * owner list. The last part keeps texts per rule in the session's tables, under keys built from
 * the item id.
 */
#include "rules/ScenarioBehavior.h"

#include <cstdlib>

#include "kuid/KUIDSet.h"

#include "files/TagDatabaseFile.h"
#include "items/WorldItemLoadContext.h"
#include "log/ZelLogChannel.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehaviorNatives.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"

namespace ScenarioBehaviorRecord {

constexpr uint32_t kMaxText = 65536;

void WriteI32(CXStream& s, int32_t v)
{
    s.Write(&v, 4);
}

int32_t ReadI32(CXStream& s, int32_t fallback = 0)
{
    int32_t v = 0;
    return s.ReadBytes(&v, 4) == 4 ? v : fallback;
}

uint8_t ReadU8(CXStream& s)
{
    uint8_t v = 0;
    return s.ReadBytes(&v, 1) == 1 ? v : 0;
}

void WriteText(CXStream& s, const std::string& text)
{
    // The stored length includes the terminating zero: "abc" is written as 4 and four bytes, an
    // empty text as 1 and one zero byte.
    const uint32_t n = uint32_t(text.size() + 1);
    s.Write(&n, 4);
    s.Write(text.data(), text.size());
    s.WriteByte(0);
}

// Bounded by the record: a length beyond what is left reads as empty.
std::string ReadText(CXStream& s)
{
    uint32_t n = 0;
    if (s.ReadBytes(&n, 4) != 4 || n == 0 || n > kMaxText || n > s.GetBytesLeft())
        return std::string();
    std::string text(n, '\0');
    s.ReadBytes(text.data(), n);
    text.resize(n - 1);
    return text;
}

std::string KUIDText(const KUID& k)
{
    return "<kuid:" + std::to_string(k.userId) + ":" + std::to_string(k.contentId) + ">";
}

// Rules of a session's list are made again by class id while the list loads.
class BehaviorFactory : public WorldItemFactory
{
public:
    BehaviorFactory() : WorldItemFactory(ScenarioBehavior::kClassId, Zel::PString("behavior")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        BehaviorList* list = BehaviorList::GetLoadingList();
        if (!list)
            return nullptr;
        KUID kuid = WorldItemLoadContext::AssetKUIDOrNull();
        std::string name;
        // An asset that the host does not know as a behavior becomes the null KUID; the rule is
        // still made, without a spec, and its record is read.
        if (!kuid.IsNull() && !list->GetHost().GetBehaviorSpec(kuid, name))
            kuid = KUID::Null();
        auto* rule = new ScenarioBehavior(*list, kuid);
        // Load runs after the constructor has set the name from the spec, so a name in the record
        // replaces it. No script exists yet, so the properties read here wait for
        // InitialiseScript.
        if (stream)
            rule->Load(*stream);
        return rule;
    }
};
const BehaviorFactory g_behaviorFactory;

} // namespace ScenarioBehaviorRecord

ScenarioBehavior::ScenarioBehavior(BehaviorList& list, const KUID& asset) : m_owner(list)
{
    std::string name;
    if (!asset.IsNull() && list.GetHost().GetBehaviorSpec(asset, name)) {
        m_asset = asset;
        m_hasSpec = true;
        m_name = name;
    } else {
        m_asset = KUID::Null();
    }
}

ScenarioBehavior::~ScenarioBehavior()
{
    // The script binding goes first, so that natives no longer find this rule while it is being
    // destroyed. Because the rule then leaves its list by itself, a plain delete is enough to drop
    // it.
    ScenarioBehaviorNatives::UnbindTarget(this);
    if (WorldList* list = GetList())
        list->Remove(this);
}

BehaviorHost& ScenarioBehavior::Host() const
{
    return m_owner.GetHost();
}

uint32_t ScenarioBehavior::GetCategoryMask() const
{
    // A rule made during driving keeps the full mask even as a template member. Other members
    // answer 0, which matches no category, since their template makes them again from its asset.
    if (m_createdWhileDriving)
        return kCategoryMask;
    return m_templateMember ? 0 : kCategoryMask;
}

void ScenarioBehavior::InitialiseScript()
{
    if (m_scriptMade)
        return;
    // Set before the creation is tried, so a failed CreateScript is not tried again and the rule
    // stays without a script.
    m_scriptMade = true;
    if (m_hasSpec)
        m_script = Host().CreateScript(m_asset, m_isTemplate);
    if (!m_script)
        return;
    if (Host().IsDriving())
        m_createdWhileDriving = true;
    if (m_propertiesPending) {
        m_propertiesPending = false;
        m_script->SetProperties(m_pendingProperties);
    }
}

void ScenarioBehavior::SetPendingProperties(const TagContainer& properties)
{
    if (m_script) {
        m_script->SetProperties(properties);
        return;
    }
    // A second call before the script exists replaces the first; the containers are not merged.
    m_pendingProperties = properties;
    m_propertiesPending = true;
}

TagContainer ScenarioBehavior::GetPropertiesSoup()
{
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(Zel::PString("indent"), m_indent);
    TagContainer properties;
    if (m_script && m_script->IsPropertyObject() && m_script->GetProperties(properties))
        soup.SetSoup(Zel::PString("properties"), properties);
    return soup;
}

void ScenarioBehavior::SetPropertiesSoup(const TagContainer& soup)
{
    m_indent = soup.GetInt(Zel::PString("indent"), 0);
    SetPendingProperties(soup.GetSoup(Zel::PString("properties")));
}

std::string ScenarioBehavior::GetDescription()
{
    std::string text;
    if (m_script && m_script->GetDescription(text))
        return text;
    return std::string();
}

bool ScenarioBehavior::IsCorrectlyConfigured()
{
    bool configured = false;
    return m_script && m_script->IsCorrectlyConfigured(configured) && configured;
}

int32_t ScenarioBehavior::GetStateFlags()
{
    int32_t flags = 0;
    return m_script && m_script->GetStateFlags(flags) ? flags : 0;
}

std::string ScenarioBehavior::GetChildRelationshipIcon()
{
    // The parent's script draws how its children run; top-level rules run side by side.
    ScenarioBehavior* parent = m_owner.GetParent(this);
    if (!parent)
        return "simultaneous";
    std::string icon;
    if (m_script && parent->m_script && parent->m_script->GetChildRelationshipIcon(*m_script, icon))
        return icon;
    return std::string();
}

bool ScenarioBehavior::HasChildren()
{
    // The list is flat, and a rule's children follow it at a greater indent. With indents 0, 1, 1,
    // 0 the first rule has children; the second does not, since its follower is at the same depth.
    const ScenarioBehavior* next = m_owner.GetNextRule(this);
    return next && next->m_indent > m_indent;
}

void ScenarioBehavior::Pause(bool pause)
{
    Zel::LogProgress(
        "Pause(%d) on %s", pause ? 1 : 0,
        m_hasSpec ? ("SpecReference{" + ScenarioBehaviorRecord::KUIDText(m_asset) + " \"" + m_name + "\"}").c_str()
                  : "SpecReference<NULL>");
    if (m_script) {
        m_script->Pause(pause);
        return;
    }
    std::string text = "Failed to load script class for session rule " + std::to_string(m_orderIndex);
    if (!m_name.empty())
        text += " (" + m_name + ")";
    Host().LogScriptException(text);
}

void ScenarioBehavior::SaveRecord(CXStream& s)
{
    using namespace ScenarioBehaviorRecord;
    // A rule without usable properties still gets a complete record: the failures below are logged
    // and end with an empty container, so the reader finds one in its place.
    TagContainer properties;
    if (!m_script)
        Zel::LogWarning("ScenarioBehavior::Save() error: Could not retrieve object's class.");
    else if (!m_script->IsPropertyObject())
        Zel::LogWarning("ScenarioBehavior::Save() error: Object is not (derived from) a PropertyObject class.");
    else if (!m_script->GetProperties(properties) || properties.IsNull()) {
        Zel::LogWarning("ScenarioBehavior::Save> could not retrieve properties for %s", KUIDText(m_asset).c_str());
        properties = TagContainer();
    }
    if (properties.IsNull())
        properties = TagContainer::MakeNew();

    WriteI32(s, kRecordVersion);
    // The length is not known until the properties are written, so a zero holds its place.
    // Afterwards the stream goes back, writes end - lengthAt - 4, and returns to the end: with the
    // word at 4 and the end at 104, the length is 96.
    const int64_t lengthAt = s.GetPosition();
    WriteI32(s, 0);
    s.WriteByte(m_templateMember ? 1 : 0);
    s.WriteByte(m_createdWhileDriving ? 1 : 0);
    s.WriteByte(m_expanded ? 1 : 0);
    // Members are not saved as items: the indices of the rules after them close up.
    uint32_t saved = m_orderIndex;
    // With two members before it, the rule at index 7 is saved as 5. A rule created while driving
    // keeps its index unchanged.
    if (!m_createdWhileDriving)
        saved -= m_owner.CountTemplateMembersBefore(m_orderIndex);
    WriteI32(s, int32_t(saved));
    WriteText(s, std::string());
    WriteText(s, m_name);
    WriteI32(s, m_indent);
    TagDatabaseFile::WriteBinary(properties, s);
    const int64_t end = s.GetPosition();
    s.Seek(lengthAt, 0);
    WriteI32(s, int32_t(end - lengthAt - 4));
    s.Seek(end, 0);
}

void ScenarioBehavior::Save(CXStream& s)
{
    SaveRecord(s);
}

// Reads the fields in the order SaveRecord writes them, each group present from a certain version
// on. A field that the version lacks keeps what the constructor set: a version 2 record, for
// instance, holds name and indent but no expanded flag.
void ScenarioBehavior::LoadRecord(CXStream& s)
{
    using namespace ScenarioBehaviorRecord;
    const int32_t version = ReadI32(s, 0);
    ReadI32(s); // the length word
    // Older records hold no order index, so the rule takes the current item count as its own. The
    // unsigned comparison keeps a negative version out of this case.
    if (uint32_t(version) < 4)
        m_orderIndex = m_owner.CountItems();
    if (version < 0 || version > kRecordVersion)
        return;
    if (version >= 6) {
        m_templateMember = ReadU8(s) != 0;
        m_createdWhileDriving = ReadU8(s) != 0;
    }
    if (version >= 5)
        m_expanded = ReadU8(s) != 0;
    if (version >= 4)
        m_orderIndex = uint32_t(ReadI32(s));
    if (version >= 3)
        ReadText(s);
    if (version >= 2)
        m_name = ReadText(s);
    if (version >= 1)
        m_indent = ReadI32(s);
    TagContainer properties;
    if (!TagDatabaseFile::ReadBinary(properties, s))
        return;
    // A member's properties come from its template's asset and bindings, so the saved ones are
    // ignored. A member created while driving is the exception and takes them from the record.
    if ((!m_templateMember || m_createdWhileDriving) && !properties.IsNull())
        SetPendingProperties(properties);
}

void ScenarioBehavior::Load(CXStream& s)
{
    LoadRecord(s);
}

void ScenarioBehavior::CollectDependencies(KUIDSet& set, uint32_t)
{
    set.Insert(m_asset);
    std::vector<KUID> needed;
    if (m_script && m_script->AppendDependencies(needed))
        for (const KUID& k : needed)
            set.Insert(k);
}

void ScenarioBehavior::CollectRequirements(std::vector<uint64_t>& requirements)
{
    if (!m_script)
        return;
    // Collected apart and appended on success, so a failed call leaves the caller's list as it
    // was.
    std::vector<uint64_t> found;
    if (m_script->GetRequirements(found))
        requirements.insert(requirements.end(), found.begin(), found.end());
}

// --- template members ---

void ScenarioBehavior::SetTemplateBindings(ScenarioBehaviorTemplate& owner, const TagContainer& bindings)
{
    // The bindings are stored first because ApplyTemplateValue reads them from m_bindings. The
    // template must already hold its values, and this rule its script, or nothing is handed over
    // here.
    m_bindings = bindings;
    const uint64_t n = m_bindings.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const TagContainer b = m_bindings.GetSoupAt(i);
        const std::string name = b.GetString(Zel::PString("template-property")).TextOrEmpty();
        const std::string type = owner.GetTemplatePropertyType(name);
        if (!type.empty())
            ApplyTemplateValue(name, type, owner.GetTemplatePropertyValue(name));
    }
}

void ScenarioBehavior::ApplyTemplateValue(const std::string& name, const std::string& type, const std::string& value)
{
    if (!m_script)
        return;
    const uint64_t n = m_bindings.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const TagContainer b = m_bindings.GetSoupAt(i);
        if (!SameTemplatePropertyName(name, b.GetString(Zel::PString("template-property")).TextOrEmpty()))
            continue;
        const std::string property = b.GetString(Zel::PString("rule-property")).TextOrEmpty();
        // The type chooses the SetPropertyValue overload. The template keeps values as text, so
        // "int" with "12" gives 12, and an empty or non-numeric text gives 0. Another type name
        // leaves the property alone.
        if (type == "int")
            m_script->SetPropertyValue(property, int32_t(std::atoi(value.c_str())));
        else if (type == "float")
            m_script->SetPropertyValue(property, float(std::atof(value.c_str())));
        else if (type == "string")
            m_script->SetPropertyValue(property, value);
        else if (type == "list")
            m_script->SetPropertyValue(property, value, 0);
    }
}

ScenarioBehaviorTemplate* ScenarioBehavior::GetOwningTemplate()
{
    if (!m_templateMember)
        return nullptr;
    // The walk goes up through the parents to the nearest template. The cast relies on
    // m_isTemplate being set for ScenarioBehaviorTemplate objects alone.
    for (ScenarioBehavior* p = m_owner.GetParent(this); p; p = m_owner.GetParent(p))
        if (p->m_isTemplate)
            return static_cast<ScenarioBehaviorTemplate*>(p);
    return nullptr;
}

bool ScenarioBehavior::HasUnresolvedBinding()
{
    ScenarioBehaviorTemplate* owner = GetOwningTemplate();
    if (!owner)
        return false;
    const uint64_t n = m_bindings.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const std::string name = m_bindings.GetSoupAt(i).GetString(Zel::PString("template-property")).TextOrEmpty();
        if (!owner->HasTemplateProperty(name))
            return true;
    }
    return false;
}

// --- session strings ---

namespace ScenarioBehaviorStrings {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string Value(const TagContainer* table, const std::string& key)
{
    return table ? table->GetString(Zel::PString(key.c_str())).TextOrEmpty() : "";
}

bool Has(const TagContainer* table, const std::string& key)
{
    return table && table->HasTag(Zel::PString(key.c_str()));
}

// Copies the entries whose key starts with the prefix.
TagContainer Collect(const TagContainer* table, const std::string& prefix)
{
    TagContainer out = TagContainer::MakeNew();
    if (!table)
        return out;
    const uint64_t n = table->GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const Zel::PString key = table->GetTagName(i);
        if (std::string(key.TextOrEmpty()).rfind(prefix, 0) == 0)
            out.SetString(key, table->GetString(key));
    }
    return out;
}

// Each entry under this rule's prefix: what followed the old rule's id is kept.
void Rekey(const TagContainer& from, TagContainer* into, const std::string& prefix)
{
    if (!into)
        return;
    const uint64_t n = from.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const Zel::PString key = from.GetTagName(i);
        std::string text = key.TextOrEmpty();
        // The search starts at 5, behind "rule-", and finds the dash after the old id. For
        // "rule-12-goal" and the prefix "rule-40" it is at 7, "-goal" is kept and the new key is
        // "rule-40-goal". A key without that dash is appended whole.
        const size_t dash = text.size() > 5 ? text.find('-', 5) : std::string::npos;
        if (dash != std::string::npos)
            text = text.substr(dash);
        into->EnsureCreated();
        into->SetString(Zel::PString((prefix + text).c_str()), from.GetString(key));
    }
}

} // namespace ScenarioBehaviorStrings

void ScenarioBehavior::SetSessionString(const std::string& rawTag, const std::string& value)
{
    using namespace ScenarioBehaviorStrings;
    if (!Host().IsRouteEditor())
        return;
    if (rawTag.empty()) {
        Host().RaiseScriptException("empty string at parameter 1");
        return;
    }
    const std::string tag = Lower(rawTag);
    if (tag.find(' ') != std::string::npos) {
        Host().RaiseScriptException("ScenarioBehavior.SetSessionString> Tag name must not contain spaces");
        return;
    }
    TagContainer* session = Host().GetSessionStringTable();
    TagContainer* local = Host().GetLocalStringTable();
    if (!session)
        return;
    const std::string key = "rule-" + std::to_string(GetId()) + "-" + tag;
    // Nothing to do when the stored state already matches: a text equal to value, or no entry when
    // value is empty. An existing empty entry does not match an empty value, so it goes on to be
    // removed.
    if (Has(session, key) == !value.empty() && Value(session, key) == value)
        return;
    // Compared before the session table changes. A local text equal to the session's old one is
    // dropped with it, while a local text that differs stays.
    if (local && Has(local, key) == Has(session, key) && Value(local, key) == Value(session, key))
        local->RemoveTag(Zel::PString(key.c_str()));
    if (value.empty()) {
        session->RemoveTag(Zel::PString(key.c_str()));
    } else {
        session->EnsureCreated();
        session->SetString(Zel::PString(key.c_str()), Zel::PString(value.c_str()));
    }
}

std::string ScenarioBehavior::GetSessionString(const std::string& rawTag)
{
    using namespace ScenarioBehaviorStrings;
    // A tag that SetSessionString would refuse is given back unchanged instead of raising an
    // exception.
    if (rawTag.empty() || rawTag.find(' ') != std::string::npos)
        return rawTag;
    const std::string tag = Lower(rawTag);
    std::string text;
    if (Host().LookUpString(
            std::string(
                TagContainer::MakeTagName(("rule-" + std::to_string(GetId()) + "-" + tag).c_str()).TextOrEmpty()),
            text))
        return text;
    // The fallback is an interface text named after the session's KUID: for session 12:34 the name
    // begins with "$session_12_34_rule_var-", followed by the lower-case tag after MakeTagName.
    const KUID session = Host().GetSessionKUID();
    const std::string numbers = std::to_string(session.userId) + "_" + std::to_string(session.contentId);
    return Host().GetInterfaceText("$session_" + numbers + "_rule_var-" +
                                   TagContainer::MakeTagName(tag.c_str()).TextOrEmpty());
}

TagContainer ScenarioBehavior::SaveSessionStrings()
{
    using namespace ScenarioBehaviorStrings;
    // The closing dash keeps rule 1 from collecting the entries of rule 12.
    const std::string prefix = "rule-" + std::to_string(GetId()) + "-";
    TagContainer soup = TagContainer::MakeNew();
    soup.SetSoup(Zel::PString("strings"), Collect(Host().GetSessionStringTable(), prefix));
    soup.SetSoup(Zel::PString("local-strings"), Collect(Host().GetLocalStringTable(), prefix));
    return soup;
}

void ScenarioBehavior::LoadSessionStrings(const TagContainer& soup)
{
    using namespace ScenarioBehaviorStrings;
    // The new keys need the item id, so the rule must be in a list before its strings are loaded.
    if (!GetList() || GetId() == kNoIndex)
        return;
    const std::string prefix = "rule-" + std::to_string(GetId());
    Rekey(soup.GetSoup(Zel::PString("strings")), Host().GetSessionStringTable(), prefix);
    Rekey(soup.GetSoup(Zel::PString("local-strings")), Host().GetLocalStringTable(), prefix);
}

void ScenarioBehavior::RemoveSessionStrings()
{
    TagContainer* session = Host().GetSessionStringTable();
    TagContainer* local = Host().GetLocalStringTable();
    if (!session)
        return;
    const std::string prefix = "rule-" + std::to_string(GetId()) + "-";
    // After a removal the next entry moves into position i, so i advances just for entries that
    // stay.
    for (uint64_t i = 0; i < session->GetTagCount();) {
        const Zel::PString key = session->GetTagName(i);
        if (std::string(key.TextOrEmpty()).rfind(prefix, 0) != 0) {
            ++i;
            continue;
        }
        if (local)
            local->RemoveTag(key);
        session->RemoveTag(key);
    }
}
