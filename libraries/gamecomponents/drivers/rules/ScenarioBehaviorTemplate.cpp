/*
 * Builds a group of rules from a template asset and feeds their properties from a set of named
 * values. ReloadFromSpec turns the asset's configuration into m_properties, and ExpandRules turns
 * its rule entries into members right behind the template at a greater indent; they are found
 * again by that position, not kept in a list here. A changed value travels through the members'
 * bindings to their scripts. Save adds the values to the base record, while SaveTemplateAsset
 * writes properties, members and bindings back into an asset.
 */
#include "rules/ScenarioBehaviorTemplate.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kuid/KUIDSet.h"
#include "rules/BehaviorList.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"
#include "items/WorldItemLoadContext.h"

namespace ScenarioBehaviorTemplateLocal {

constexpr uint32_t kMaxText = 65536;
constexpr uint32_t kMaxValues = 4096;

void WriteU32(CXStream& s, uint32_t v)
{
    s.Write(&v, 4);
}

bool ReadU32(CXStream& s, uint32_t& v)
{
    v = 0;
    return s.ReadBytes(&v, 4) == 4;
}

void WriteText(CXStream& s, const std::string& text)
{
    WriteU32(s, uint32_t(text.size() + 1));
    s.Write(text.data(), text.size());
    s.WriteByte(0);
}

std::string ReadText(CXStream& s)
{
    uint32_t n = 0;
    if (!ReadU32(s, n) || n == 0 || n > kMaxText || n > s.GetBytesLeft())
        return std::string();
    std::string text(n, '\0');
    s.ReadBytes(text.data(), n);
    text.resize(n - 1);
    return text;
}

std::string Text(const TagContainer& c, const char* tag)
{
    return c.GetString(Zel::PString(tag)).TextOrEmpty();
}

// Templates of a session's list are made again by class id while it loads.
class TemplateFactory : public WorldItemFactory
{
public:
    TemplateFactory() : WorldItemFactory(ScenarioBehaviorTemplate::kClassId, Zel::PString("behavior-template")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        BehaviorList* list = BehaviorList::GetLoadingList();
        if (!list)
            return nullptr;
        auto* rule = new ScenarioBehaviorTemplate(*list, WorldItemLoadContext::AssetKUIDOrNull());
        if (stream)
            rule->Load(*stream);
        return rule;
    }
};
const TemplateFactory g_templateFactory;

} // namespace ScenarioBehaviorTemplateLocal

bool TemplatePropertyNameLess::operator()(const std::string& a, const std::string& b) const
{
    // This order makes "Speed" and "speed" the same key in m_properties. It must agree with
    // SameTemplatePropertyName, or a binding could match a name that the map does not find.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool SameTemplatePropertyName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The base gets the null KUID, so it looks up no behavior spec; the asset is looked up as a
// template instead. The rule is in no list yet, so ReloadFromSpec fills in the default values and
// makes no members. Those come once the rule is listed.
ScenarioBehaviorTemplate::ScenarioBehaviorTemplate(BehaviorList& list, const KUID& asset)
    : ScenarioBehavior(list, KUID::Null())
{
    m_isTemplate = true;
    m_expanded = false;
    std::string name, description;
    if (!asset.IsNull() && list.GetHost().GetTemplateSpec(asset, m_config, name, description)) {
        m_hasTemplateSpec = true;
        m_hasSpec = true;
        m_asset = asset;
        m_name = name;
    }
    ReloadFromSpec(false);
}

std::string ScenarioBehaviorTemplate::LocalisedString(const std::string& key) const
{
    const std::string language = Host().GetLanguageTableTag();
    // The fallback works per key: a language table that lacks the key gives way to "string-table",
    // but one that holds it wins even with an empty text.
    if (language != "string-table") {
        const TagContainer table = m_config.GetSoup(Zel::PString(language.c_str()));
        if (table.HasTag(Zel::PString(key.c_str())))
            return ScenarioBehaviorTemplateLocal::Text(table, key.c_str());
    }
    return ScenarioBehaviorTemplateLocal::Text(m_config.GetSoup(Zel::PString("string-table")), key.c_str());
}

void ScenarioBehaviorTemplate::ReloadFromSpec(bool keepValues)
{
    using ScenarioBehaviorTemplateLocal::Text;
    if (!m_hasTemplateSpec) {
        m_templateName.clear();
        m_description.clear();
        m_descriptionText.clear();
        m_properties.clear();
        RemoveRules();
        return;
    }
    std::string name, description;
    Host().GetTemplateSpec(m_asset, m_config, name, description);
    m_templateName = name;
    m_description = description;
    m_descriptionText = LocalisedString(Text(m_config, "template-description"));
    // The values must be saved before m_properties is cleared. The map ignores case, so a value
    // survives when the asset changes just the case of its property's name; a property that has
    // gone loses its value.
    std::map<std::string, std::string, TemplatePropertyNameLess> kept;
    if (keepValues)
        for (const auto& [n, p] : m_properties)
            kept[n] = p.value;
    m_properties.clear();
    const TagContainer table = m_config.GetSoup(Zel::PString("template-properties"));
    const uint64_t count = table.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::string propertyName = table.GetTagName(i).TextOrEmpty();
        const TagContainer entry = table.GetSoupAt(i);
        TemplateProperty p;
        p.displayName = LocalisedString(Text(entry, "display-name"));
        p.type = Text(entry, "type");
        const auto it = kept.find(propertyName);
        p.value = it != kept.end() ? it->second : Text(entry, "default-value");
        m_properties[propertyName] = p;
    }
    // Members are placed relative to the template's order index in its list. A template outside
    // that list, such as one under construction, gets its properties alone.
    if (GetList() == &m_owner) {
        RemoveRules();
        ExpandRules();
    }
}

void ScenarioBehaviorTemplate::ExpandRules()
{
    if (!m_hasTemplateSpec || m_createdWhileDriving)
        return;
    // Old members go first, so a second call does not double them, and their indices are closed up
    // before new ones are opened.
    RemoveRules();
    const TagContainer table = m_config.GetSoup(Zel::PString("rule-properties"));
    const uint32_t count = uint32_t(table.GetTagCount());
    if (count == 0)
        return;
    // Make room after the template.
    for (ScenarioBehavior* r : m_owner.GetRulesInOrder())
        if (r != this && r->GetOrderIndex() != kNoIndex && r->GetOrderIndex() > m_orderIndex)
            r->SetOrderIndex(r->GetOrderIndex() + count);
    // With the template at 3 and two entries, the rule at 4 has moved to 6 and the members take 4
    // and 5.
    uint32_t index = m_orderIndex;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are looked up by their number as a name, so their order in the table does not
        // matter; the numbers must run from 0 without a gap.
        const TagContainer entry = table.GetSoup(Zel::PString(std::to_string(i).c_str()));
        const KUID kuid = entry.GetAsKUID(Zel::PString("kuid"), KUID::Null());
        auto* member = new ScenarioBehavior(m_owner, kuid);
        member->SetOrderIndex(++index);
        // The added 1 puts even an entry at indent 0 below the template, which is what makes it a
        // descendant: under a template at indent 1 it gets 2.
        member->SetIndent(m_indent + entry.GetInt(Zel::PString("indent"), 0) + 1);
        member->SetTemplateMember(true);
        // Until Add succeeds the member belongs to this method and must be deleted here;
        // afterwards RemoveRules finds it through the list and deletes it.
        if (m_owner.Add(member, WorldList::kModeEven) == kWorldNoId) {
            delete member;
            continue;
        }
        // The order matters: the script must exist to take values, the entry's data goes in next,
        // and the bindings come last so that the template's values overwrite the data of bound
        // properties.
        member->InitialiseScript();
        member->SetPendingProperties(entry.GetSoup(Zel::PString("data")));
        member->SetTemplateBindings(*this, entry.GetSoup(Zel::PString("rule-template-bindings")));
    }
}

void ScenarioBehaviorTemplate::RemoveRules()
{
    if (GetList() != &m_owner)
        return;
    // Descendants are worked out from order and indent, so they are collected before any index
    // changes. The vector also stays valid while the destructors take the rules out of the list.
    const std::vector<ScenarioBehavior*> members = m_owner.GetDescendants(this);
    const uint32_t n = uint32_t(members.size());
    if (n == 0)
        return;
    // Just the rules behind the last member move up: with the template at 3 and members at 4 and
    // 5, the rule at 6 goes to 4. The members keep their indices until they are deleted.
    for (ScenarioBehavior* r : m_owner.GetRulesInOrder())
        if (r->GetOrderIndex() != kNoIndex && r->GetOrderIndex() > m_orderIndex + n)
            r->SetOrderIndex(r->GetOrderIndex() - n);
    for (ScenarioBehavior* r : members)
        delete r;
}

std::vector<ScenarioBehavior*> ScenarioBehaviorTemplate::GetMembers() const
{
    // The root of a template edit has members too, even when it is not in the list.
    if (GetList() != &m_owner && m_owner.GetTemplateEditRoot() != this)
        return {};
    return m_owner.GetDescendants(this);
}

void ScenarioBehaviorTemplate::AddTemplateProperty(const std::string& name, const std::string& type)
{
    if (!m_properties.count(name))
        m_properties[name] = TemplateProperty{std::string(), type, std::string()};
}

void ScenarioBehaviorTemplate::RemoveTemplateProperty(const std::string& name)
{
    m_properties.erase(name);
}

void ScenarioBehaviorTemplate::RenameTemplateProperty(const std::string& oldName, const std::string& newName,
                                                      const std::string& displayName, const std::string& type)
{
    auto it = m_properties.find(oldName);
    if (it == m_properties.end())
        return;
    if (newName != oldName) {
        // Refused before anything is changed, so display name and type stay as they were too. A
        // change of case, such as "speed" to "Speed", finds the property itself in the map and is
        // let through.
        if (newName.empty() || (m_properties.count(newName) && !SameTemplatePropertyName(newName, oldName)))
            return;
        // Bindings refer to the property by name, so they are renamed along with it; otherwise
        // they would become unresolved.
        for (ScenarioBehavior* m : GetMembers()) {
            TagContainer& bindings = m->GetTemplateBindings();
            const uint64_t n = bindings.GetTagCount();
            for (uint64_t i = 0; i < n; ++i) {
                TagContainer b = bindings.GetSoupAt(i);
                if (SameTemplatePropertyName(ScenarioBehaviorTemplateLocal::Text(b, "template-property"), oldName))
                    b.SetString(Zel::PString("template-property"), Zel::PString(newName.c_str()));
            }
        }
        // Map keys cannot be changed in place, so the entry is copied, erased and inserted again.
        // Erasing first matters for a change of case: emplace would find the old key equal and
        // keep its spelling.
        const TemplateProperty moved = it->second;
        m_properties.erase(it);
        it = m_properties.emplace(newName, moved).first;
    }
    it->second.displayName = displayName;
    it->second.type = type;
}

void ScenarioBehaviorTemplate::SetTemplatePropertyValue(const std::string& name, const std::string& value)
{
    const auto it = m_properties.find(name);
    if (it == m_properties.end())
        return;
    // Stored before it is handed on, so members made later get it through SetTemplateBindings. An
    // unknown name changes nothing, which lets Load pass in values of properties that the asset no
    // longer has.
    it->second.value = value;
    for (ScenarioBehavior* m : GetMembers())
        m->ApplyTemplateValue(name, it->second.type, value);
}

std::string ScenarioBehaviorTemplate::GetTemplatePropertyType(const std::string& name) const
{
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? std::string() : it->second.type;
}

std::string ScenarioBehaviorTemplate::GetTemplatePropertyValue(const std::string& name) const
{
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? std::string() : it->second.value;
}

std::vector<std::string> ScenarioBehaviorTemplate::ListTemplateProperties(const std::string& type) const
{
    std::vector<std::string> out;
    for (const auto& [name, p] : m_properties)
        if (type.empty() || strcasecmp(type.c_str(), p.type.c_str()) == 0)
            out.push_back(name);
    return out;
}

int32_t ScenarioBehaviorTemplate::GetMemberIndex(const ScenarioBehavior* rule) const
{
    const std::vector<ScenarioBehavior*> members = GetMembers();
    const auto it = std::find(members.begin(), members.end(), rule);
    return it == members.end() ? -1 : int32_t(it - members.begin());
}

// Calls visit for the bindings to the named property, member by member, until visit returns false;
// that ends the whole walk, not just the current member. The range methods use this to stop once
// no value can fit.
template <typename F>
void ScenarioBehaviorTemplate::ForEachBinding(const std::string& name, F&& visit) const
{
    for (ScenarioBehavior* m : GetMembers()) {
        TagContainer& bindings = m->GetTemplateBindings();
        const uint64_t n = bindings.GetTagCount();
        for (uint64_t i = 0; i < n; ++i) {
            const TagContainer b = bindings.GetSoupAt(i);
            if (SameTemplatePropertyName(ScenarioBehaviorTemplateLocal::Text(b, "template-property"), name) &&
                !visit(*m, b))
                return;
        }
    }
}

uint32_t ScenarioBehaviorTemplate::CountBindings(const std::string& name) const
{
    if (!m_properties.count(name))
        return 0;
    uint32_t n = 0;
    ForEachBinding(name, [&n](ScenarioBehavior&, const TagContainer&) {
        ++n;
        return true;
    });
    return n;
}

std::string ScenarioBehaviorTemplate::GetBoundTemplateProperty(ScenarioBehavior& member,
                                                               const std::string& ruleProperty) const
{
    TagContainer& bindings = member.GetTemplateBindings();
    const uint64_t n = bindings.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const TagContainer b = bindings.GetSoupAt(i);
        // Rule property names are compared exactly, unlike template property names, where case is
        // ignored.
        if (ScenarioBehaviorTemplateLocal::Text(b, "rule-property") == ruleProperty)
            return ScenarioBehaviorTemplateLocal::Text(b, "template-property");
    }
    return std::string();
}

void ScenarioBehaviorTemplate::SetBinding(ScenarioBehavior& member, const std::string& ruleProperty,
                                          const std::string& templateProperty)
{
    if (!templateProperty.empty() && !m_properties.count(templateProperty))
        return;
    if (GetMemberIndex(&member) < 0)
        return;
    TagContainer& bindings = member.GetTemplateBindings();
    const uint64_t n = bindings.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        TagContainer b = bindings.GetSoupAt(i);
        if (ScenarioBehaviorTemplateLocal::Text(b, "rule-property") != ruleProperty)
            continue;
        if (templateProperty.empty())
            bindings.RemoveTag(bindings.GetTagName(i));
        else
            b.SetString(Zel::PString("template-property"), Zel::PString(templateProperty.c_str()));
        // One binding per rule property is kept, so the first match ends the search. Returning
        // also matters after RemoveTag, since n no longer fits the container.
        return;
    }
    if (templateProperty.empty())
        return;
    TagContainer b = TagContainer::MakeNew();
    b.SetString(Zel::PString("rule-property"), Zel::PString(ruleProperty.c_str()));
    b.SetString(Zel::PString("template-property"), Zel::PString(templateProperty.c_str()));
    bindings.EnsureCreated();
    bindings.SetSoup(bindings.GetUnusedNumericName(), b);
}

std::pair<int32_t, int32_t> ScenarioBehaviorTemplate::GetIntRange(const std::string& name) const
{
    // Starts with the full range and narrows it to what the bound rule properties accept together:
    // "int, 0, 100" and "int, 10, 200" leave 10 to 100.
    std::pair<int32_t, int32_t> range{INT32_MIN, INT32_MAX};
    if (GetTemplatePropertyType(name) != "int")
        return range;
    ForEachBinding(name, [&range](ScenarioBehavior& m, const TagContainer& b) {
        std::string type;
        if (!m.GetScript() ||
            !m.GetScript()->GetPropertyType(ScenarioBehaviorTemplateLocal::Text(b, "rule-property"), type))
            type.clear();
        int lo = 0, hi = 0;
        // An empty or plain "int" type text yields no number and leaves the range as it is; a text
        // with one number sets the lower bound alone.
        const int read = std::sscanf(type.c_str(), "int, %d, %d", &lo, &hi);
        if (read >= 1)
            range.first = std::max(range.first, int32_t(lo));
        if (read >= 2)
            range.second = std::min(range.second, int32_t(hi));
        // Crossed bounds mean that no value suits the bindings seen so far. The walk stops and the
        // crossed range is returned, so a caller can tell by first being greater than second.
        return range.second >= range.first;
    });
    return range;
}

std::pair<float, float> ScenarioBehaviorTemplate::GetFloatRange(const std::string& name) const
{
    std::pair<float, float> range{-FLT_MAX, FLT_MAX};
    if (GetTemplatePropertyType(name) != "float")
        return range;
    ForEachBinding(name, [&range](ScenarioBehavior& m, const TagContainer& b) {
        std::string type;
        if (!m.GetScript() ||
            !m.GetScript()->GetPropertyType(ScenarioBehaviorTemplateLocal::Text(b, "rule-property"), type))
            type.clear();
        float lo = 0.0f, hi = 0.0f;
        const int read = std::sscanf(type.c_str(), "float, %f, %f", &lo, &hi);
        if (read >= 1)
            range.first = std::max(range.first, lo);
        if (read >= 2)
            range.second = std::min(range.second, hi);
        return !(range.first > range.second);
    });
    return range;
}

std::set<std::string> ScenarioBehaviorTemplate::GetListElements(const std::string& name) const
{
    std::set<std::string> result;
    if (GetTemplatePropertyType(name) != "list")
        return result;
    bool first = true;
    ForEachBinding(name, [&](ScenarioBehavior& m, const TagContainer& b) {
        std::vector<std::string> elements;
        // A member that cannot name its elements sets no limit.
        if (!m.GetScript() ||
            !m.GetScript()->GetPropertyElementList(ScenarioBehaviorTemplateLocal::Text(b, "rule-property"), elements))
            return true;
        const std::set<std::string> these(elements.begin(), elements.end());
        // The first list is taken whole, since intersecting with the empty start set would give
        // nothing. After that the result can only shrink: {a, b, c} with {b, c, d} leaves {b, c}.
        // The sets supply the sorted input that set_intersection needs.
        if (first) {
            result = these;
            first = false;
        } else {
            std::set<std::string> both;
            std::set_intersection(result.begin(), result.end(), these.begin(), these.end(),
                                  std::inserter(both, both.begin()));
            result = both;
        }
        return !result.empty();
    });
    return result;
}

TagContainer ScenarioBehaviorTemplate::GetPropertiesSoup()
{
    TagContainer soup = TagContainer::MakeNew();
    TagContainer values = TagContainer::MakeNew();
    for (const auto& [name, p] : m_properties)
        values.SetString(Zel::PString(name.c_str()), Zel::PString(p.value.c_str()));
    soup.SetSoup(Zel::PString("properties"), values);
    // The base soup gets a tag of its own because both levels use the name "properties".
    soup.SetSoup(Zel::PString("base"), ScenarioBehavior::GetPropertiesSoup());
    return soup;
}

void ScenarioBehaviorTemplate::SetPropertiesSoup(const TagContainer& soup)
{
    const TagContainer values = soup.GetSoup(Zel::PString("properties"));
    const uint64_t n = values.GetTagCount();
    for (uint64_t i = 0; i < n; ++i) {
        const std::string name = values.GetTagName(i).TextOrEmpty();
        const auto it = m_properties.find(name);
        if (it != m_properties.end())
            it->second.value = values.GetString(values.GetTagName(i)).TextOrEmpty();
    }
    ScenarioBehavior::SetPropertiesSoup(soup.GetSoup(Zel::PString("base")));
}

std::string ScenarioBehaviorTemplate::GetDescription()
{
    std::string text = m_descriptionText;
    if (text.empty())
        return text;
    for (const auto& [name, p] : m_properties) {
        const std::string key = "$(" + name + ")";
        // The first place that matches, in any case, is replaced: with delay at 5, "Wait $(Delay)
        // s" becomes "Wait 5 s". The bound keeps the search from starting in a text shorter than
        // the key.
        for (size_t at = 0; at + key.size() <= text.size(); ++at)
            if (strncasecmp(text.c_str() + at, key.c_str(), key.size()) == 0) {
                text.replace(at, key.size(), p.value);
                break;
            }
    }
    return text;
}

void ScenarioBehaviorTemplate::CollectDependencies(KUIDSet& set, uint32_t mask)
{
    ScenarioBehavior::CollectDependencies(set, mask);
    for (ScenarioBehavior* m : GetMembers())
        m->CollectDependencies(set, mask);
}

bool ScenarioBehaviorTemplate::IsCorrectlyConfigured()
{
    for (const auto& [name, p] : m_properties)
        if (p.value.empty())
            return false;
    for (ScenarioBehavior* m : GetMembers())
        if (!m->IsCorrectlyConfigured() || m->HasUnresolvedBinding())
            return false;
    return true;
}

void ScenarioBehaviorTemplate::Save(CXStream& s)
{
    using namespace ScenarioBehaviorTemplateLocal;
    // The values follow the base record and lie outside the length that SaveRecord writes into it.
    SaveRecord(s);
    WriteU32(s, kValuesVersion);
    WriteU32(s, uint32_t(m_properties.size()));
    for (const auto& [name, p] : m_properties) {
        WriteText(s, name);
        WriteText(s, p.value);
    }
}

void ScenarioBehaviorTemplate::Load(CXStream& s)
{
    using namespace ScenarioBehaviorTemplateLocal;
    LoadRecord(s);
    uint32_t version = 0, count = 0;
    // Another version leaves the values that the constructor took from the asset.
    if (!ReadU32(s, version) || version != kValuesVersion)
        return;
    ReadU32(s, count);
    // A pair needs at least its two length words, 8 bytes, so a count that is too high ends with
    // the data.
    for (uint32_t i = 0; i < count && i < kMaxValues && s.GetBytesLeft() >= 8; ++i) {
        const std::string name = ReadText(s);
        const std::string value = ReadText(s);
        SetTemplatePropertyValue(name, value);
    }
}

void ScenarioBehaviorTemplate::SetTemplateAsset(const KUID& asset)
{
    std::string name, description;
    // Switches the asset without rebuilding properties or members, so what was edited stays after
    // a save. Without a spec the name is kept, while the asset becomes null.
    m_config = TagContainer();
    m_hasTemplateSpec = !asset.IsNull() && Host().GetTemplateSpec(asset, m_config, name, description);
    m_hasSpec = m_hasTemplateSpec;
    m_asset = m_hasTemplateSpec ? asset : KUID::Null();
    if (m_hasTemplateSpec) {
        m_name = name;
        m_templateName = name;
        m_description = description;
    }
}

bool ScenarioBehaviorTemplate::SaveTemplateAsset(std::vector<BehaviorResult>& log)
{
    // The null KUID asks for a new asset, whose KUID comes back in the same variable. A null one
    // after the call counts as failure.
    KUID asset = m_hasTemplateSpec ? m_asset : KUID::Null();
    TagContainer config;
    if (!Host().OpenTemplateAsset(asset, config) || asset.IsNull())
        return false;
    config.EnsureCreated();
    const std::string language = Host().GetLanguageTableTag();
    auto text = [](const std::string& t) { return Zel::PString(t.c_str()); };
    config.SetString(text("username"), text(m_templateName));
    config.SetString(text("description"), text(m_description));
    config.SetString(text("kind"), text("behavior-template"));
    config.SetFloat(text("holvar-build"), 4.2f);
    config.SetString(text("category-class"), text("YR"));
    config.SetString(text("template-description"), text("template-description"));

    TagContainer strings = TagContainer::MakeNew();
    strings.SetString(text("template-description"), text(m_descriptionText));
    TagContainer properties = TagContainer::MakeNew();
    for (const auto& [name, p] : m_properties) {
        // The property entry holds a key and the string tables hold the text, which is how
        // ReloadFromSpec reads it back. "Speed" gets the key "display-name-speed"; lower-casing
        // makes no two keys clash, as the map holds no names that differ by case alone.
        std::string key = "display-name-" + name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(text("display-name"), text(key));
        entry.SetString(text("type"), text(p.type));
        properties.SetSoup(text(name), entry);
        strings.SetString(text(key), text(p.displayName));
    }
    config.SetSoup(text("template-properties"), properties);

    TagContainer rules = TagContainer::MakeNew();
    const std::vector<ScenarioBehavior*> members = GetMembers();
    for (size_t i = 0; i < members.size(); ++i) {
        ScenarioBehavior& m = *members[i];
        TagContainer entry = TagContainer::MakeNew();
        entry.SetKUID(text("kuid"), m.GetAssetKUID());
        entry.SetInt(text("indent"), m.GetIndent());
        TagContainer bindings = m.GetTemplateBindings();
        bindings.EnsureCreated();
        entry.SetSoup(text("rule-template-bindings"), bindings);
        TagContainer data;
        // A member whose properties cannot be read is saved without "data" and noted in the log;
        // the save goes on.
        if (m.GetScript() && m.GetScript()->GetProperties(data) && !data.IsNull()) {
            entry.SetSoup(text("data"), data);
        } else {
            // The rule's place and its name, each under its own tag.
            BehaviorResult r;
            r.subject = asset;
            r.key = "$template_save_err_properties";
            r.parameters = TagContainer::MakeNew();
            r.parameters.SetInt(text("rule_index"), int32_t(i));
            r.parameters.SetString(text("rule_name"), text(m.GetName()));
            log.push_back(r);
        }
        rules.SetSoup(text(std::to_string(i)), entry);
    }
    config.SetSoup(text("rule-properties"), rules);
    config.SetSoup(text("string-table"), strings);
    if (language != "string-table") {
        // A separate copy goes under the host's language, because LocalisedString looks there
        // before "string-table" and an older text would hide the new one.
        TagContainer copy;
        copy.CopyFrom(strings);
        config.SetSoup(text(language), copy);
    }

    if (!Host().SaveTemplateConfig(asset, config)) {
        // A half-written configuration is not committed.
        BehaviorResult r;
        r.subject = asset;
        r.key = "$template_save_err_config";
        log.push_back(r);
        return false;
    }
    // Until the commit succeeds the template stays on its former asset; SetTemplateAsset then
    // moves it to the saved one, which may be new.
    if (!Host().CommitTemplateAsset(asset))
        return false;
    SetTemplateAsset(asset);
    return true;
}
