/*
 * Joins two sources into one table of key bindings: the controls declared in the asset's
 * configuration and the user's keys in a settings section. GetControls reads both and, for base
 * content, writes missing keys back, so this const read can change the settings. SetKeys stores
 * new keys and then tells the listeners; ResetToDefaults deletes the section, which the next
 * GetControls fills again for base content. GetSectionName gives all three the same section. The
 * base content test is shared by every control set behind a mutex.
 */
#include "specs/ControlSetAssetSpec.h"

#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace ControlSetAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a plain char above 127 can have.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Guards g_test, since a std::function must not be replaced while another thread is calling it.
std::mutex g_testLock;
ControlSetAssetSpec::BaseContentTest g_test;

} // namespace ControlSetAssetSpecLocal

ControlSetAssetSpec::ControlSetAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : ControlSetSpec(kuid, accessor, config)
{
}

ControlSetAssetSpec::~ControlSetAssetSpec() = default;

// An empty function brings the asset database lookup back, because IsBaseContent checks for one
// before calling it.
void ControlSetAssetSpec::SetBaseContentTest(BaseContentTest test)
{
    std::lock_guard<std::mutex> hold(ControlSetAssetSpecLocal::g_testLock);
    ControlSetAssetSpecLocal::g_test = std::move(test);
}

// An installed test runs with the lock held, and the mutex is not recursive, so the test must not
// call back into SetBaseContentTest or GetControls. When the database lookup fails the asset
// counts as not base content and gets no default keys.
bool ControlSetAssetSpec::IsBaseContent() const
{
    {
        std::lock_guard<std::mutex> hold(ControlSetAssetSpecLocal::g_testLock);
        if (ControlSetAssetSpecLocal::g_test)
            return ControlSetAssetSpecLocal::g_test(GetKUID());
    }
    KOBAssetInfo info;
    return KOBGetAssetInfo(GetKUID(), info, 0) && (info.status[0] & KOBAssetInfo::kInBaseContentSet) != 0;
}

std::string ControlSetAssetSpec::GetSectionName() const
{
    return std::string("controlset-") + GetKUID().ToString().TextOrEmpty();
}

void ControlSetAssetSpec::GetControls(TagContainer& out) const
{
    using namespace ControlSetAssetSpecLocal;
    out.EnsureCreated();
    const std::string sectionName = GetSectionName();
    TagContainer section = TagContainer::MakeNew();
    // The section is copied into a container of its own; keys filled in below reach the settings
    // through the write after the loop.
    section.CopyFrom(KOBGetSettingsSection(sectionName.c_str()));
    section.EnsureCreated();
    const bool base = IsBaseContent();
    bool changed = false;
    const TagContainer& config = GetConfig();
    const TagContainer controls = config.GetSoup(Tag("controls"));
    const TagContainer strings = config.GetSoup(Tag("string-table"));
    for (uint64_t i = 0, n = controls.IsNull() ? 0 : controls.GetTagCount(); i < n; ++i) {
        const TagContainer c = controls.GetSoupAt(i);
        const std::string name = controls.GetTagName(i).TextOrEmpty();
        const auto text = [&](const TagContainer& from, const char* tag) {
            return std::string(from.GetString(Tag(tag)).TextOrEmpty());
        };
        // Looks up in two steps: the control's tag gives a token, and the token names the text in
        // "string-table". With name-token "horn" and a table entry horn "Sound the horn", the
        // result is "Sound the horn". An empty token or a missing table gives empty text.
        const auto localised = [&](const char* tokenTag) {
            const std::string token = text(c, tokenTag);
            return token.empty() || strings.IsNull() ? std::string() : text(strings, token.c_str());
        };
        // A missing tag and an empty stored text look the same here, and in base content both take
        // the default. With default-keys "Ctrl+H" and nothing stored, the section receives
        // "Ctrl+H" as written while the entry below shows "ctrl+h".
        std::string keys = text(section, name.c_str());
        if (keys.empty() && base) {
            keys = text(c, "default-keys");
            section.SetString(Tag(name.c_str()), Zel::PString(keys.c_str()));
            changed = true;
        }
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Tag("container"), Zel::PString(name.c_str()));
        entry.SetString(Tag("name"), Zel::PString(localised("name-token").c_str()));
        entry.SetString(Tag("desc"), Zel::PString(localised("desc-token").c_str()));
        entry.SetString(Tag("context"), Zel::PString(Lower(text(c, "context")).c_str()));
        entry.SetString(Tag("event"), Zel::PString(text(c, "event").c_str()));
        entry.SetString(Tag("keys"), Zel::PString(Lower(keys).c_str()));
        // The four flags are normalised to 0 or 1, so a configured 5 becomes 1. A missing tag
        // counts as 1, except for trigger-on-up, where it counts as 0.
        entry.SetInt(Tag("reassignable"), c.GetInt(Tag("reassignable"), 1) != 0 ? 1 : 0);
        entry.SetInt(Tag("trigger-on-up"), c.GetInt(Tag("trigger-on-up"), 0) != 0 ? 1 : 0);
        entry.SetInt(Tag("trigger-on-down"), c.GetInt(Tag("trigger-on-down"), 1) != 0 ? 1 : 0);
        entry.SetInt(Tag("trigger-on-held"), c.GetInt(Tag("trigger-on-held"), 1) != 0 ? 1 : 0);
        out.SetSoup(Tag(name.c_str()), entry);
    }
    // One write covers all filled-in keys, and a set whose keys were all stored already causes
    // none.
    if (base && changed)
        KOBSetSettingsSection(sectionName.c_str(), section);
}

void ControlSetAssetSpec::SetKeys(const std::map<std::string, std::string>& keys)
{
    using ControlSetAssetSpecLocal::Tag;
    const std::string sectionName = GetSectionName();
    TagContainer section = TagContainer::MakeNew();
    // Starting from the stored section keeps the keys of controls that the caller does not name.
    section.CopyFrom(KOBGetSettingsSection(sectionName.c_str()));
    section.EnsureCreated();
    const TagContainer controls = GetConfig().GetSoup(Tag("controls"));
    for (const auto& [name, value] : keys) {
        const TagContainer control = controls.IsNull() ? TagContainer() : controls.GetSoup(Tag(name.c_str()));
        // Names that are not controls of this set, and controls with reassignable 0, are passed
        // over. A missing tag counts as reassignable, the same default that GetControls reports.
        if (control.IsNull() || control.GetInt(Tag("reassignable"), 1) == 0)
            continue;
        section.SetString(Tag(name.c_str()), Zel::PString(value.c_str()));
    }
    // Stored before the listeners run, so one that calls GetControls from its callback reads the
    // new keys. This happens even when every given key was passed over.
    KOBSetSettingsSection(sectionName.c_str(), section);
    // The loop runs over a copy, so a listener may add or remove listeners from its callback
    // without breaking the iteration. One removed during the round is still called and has to stay
    // alive until the round ends.
    const std::vector<ControlSetSpecListener*> listeners = m_listeners;
    for (ControlSetSpecListener* l : listeners)
        l->OnControlSetChanged(SpecReference(const_cast<ControlSetAssetSpec*>(this)));
}

void ControlSetAssetSpec::ResetToDefaults()
{
    KOBDeleteSettingsSection(GetSectionName().c_str());
}

// Null and duplicates are ignored, so a listener is called once per change and a single
// RemoveListener is enough. The pointer is not owned.
void ControlSetAssetSpec::AddListener(ControlSetSpecListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ControlSetAssetSpec::RemoveListener(ControlSetSpecListener* listener)
{
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}
