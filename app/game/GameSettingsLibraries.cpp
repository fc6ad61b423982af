/*
 * Finds installed settings libraries and gives access to the script library behind each one in a
 * module's world. GetScriptLibrary hands out a GameSettingsLibrary that stores only a runner and a
 * KUID; its methods enter the world through the runner and look the script library up again there,
 * so no library pointer is kept between calls. State is saved and loaded inside such a job, while
 * page scripts and instance holds outlive the call and carry their own copy of the runner to get
 * back into the world later.
 */
#include "GameSettingsLibraries.h"

#include "AppEditorPropertyScripts.h"
#include "RunPropertyObjectScript.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "filters/KOBSearchField.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "objects/HolvarScriptLibrary.h"
#include "properties/ScriptPageScript.h"
#include "values/GSScriptInstance.h"

namespace game {

namespace {

// Gives null for three cases alike: no script context, no library for the KUID, or a library whose
// script failed. Callers use the result only inside the job that supplied the world.
HolvarScriptLibrary* LibraryOf(W2WorldState& world, const KUID& kuid)
{
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    HolvarScriptLibrary* library = context ? context->GetScriptLibrary(kuid) : nullptr;
    return library && !library->HasFailed() ? library : nullptr;
}

// The library's page calls and the page built from them, owned together:
// the page goes first, letting the script's browser go.
class LibraryPageScript final : public PropertyObjectScript
{
public:
    LibraryPageScript(std::unique_ptr<PropertyScriptCalls> calls, IBrowser& page)
        : m_calls(std::move(calls)), m_page(*m_calls, page)
    {
    }
    bool GetPropertyType(const std::string& key, std::string& out) override { return m_page.GetPropertyType(key, out); }
    bool GetPropertyName(const std::string& key, std::string& out) override { return m_page.GetPropertyName(key, out); }
    bool GetPropertyDescription(const std::string& key, std::string& out) override
    {
        return m_page.GetPropertyDescription(key, out);
    }
    bool GetPropertyValue(const std::string& key, std::string& out) override
    {
        return m_page.GetPropertyValue(key, out);
    }
    bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) override
    {
        return m_page.GetPropertyElementList(key, out);
    }
    bool SetPropertyValue(const std::string& key, float value) override { return m_page.SetPropertyValue(key, value); }
    bool SetPropertyValue(const std::string& key, int32_t value) override { return m_page.SetPropertyValue(key, value); }
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override
    {
        return m_page.SetPropertyValue(key, text, index);
    }
    bool SetPropertyValue(const std::string& key, const std::string& text) override
    {
        return m_page.SetPropertyValue(key, text);
    }
    bool LinkPropertyValue(const std::string& key) override { return m_page.LinkPropertyValue(key); }
    bool PropertyBrowserRefresh() override { return m_page.PropertyBrowserRefresh(); }

private:
    // Declaration order matters: m_page is constructed from *m_calls, so m_calls must be
    // initialised first, and reverse destruction then ends the page while the calls still exist.
    std::unique_ptr<PropertyScriptCalls> m_calls;
    ScriptPageScript m_page;
};

} // namespace

bool GameSettingsLibrary::Exists(const GameWorldRunner& run, const KUID& kuid)
{
    // Stays false when the runner is empty or runs nothing, so a world that has gone reads as
    // having no library.
    bool found = false;
    if (run)
        run([&](W2WorldState& world) { found = LibraryOf(world, kuid) != nullptr; });
    return found;
}

void GameSettingsLibrary::WriteState(CXStream& stream)
{
    // Capturing by reference is sound because the runner waits for the body. A missing or failed
    // library still counts as a run: nothing is written to the stream and no warning is logged.
    const bool ran = m_run([&](W2WorldState& world) {
        if (HolvarScriptLibrary* library = LibraryOf(world, m_kuid))
            library->Save(stream);
    });
    if (!ran)
        Zel::LogWarning("GameSettingsLibrary::WriteState> the world of %s has gone", m_kuid.ToString().TextOrEmpty());
}

void GameSettingsLibrary::ReadState(CXStream& stream)
{
    // As in WriteState, the warning depends on the runner alone; without a usable library the
    // stream is left unread.
    const bool ran = m_run([&](W2WorldState& world) {
        if (HolvarScriptLibrary* library = LibraryOf(world, m_kuid))
            library->Load(stream);
    });
    if (!ran)
        Zel::LogWarning("GameSettingsLibrary::ReadState> the world of %s has gone", m_kuid.ToString().TextOrEmpty());
}

std::unique_ptr<PropertyObjectScript> GameSettingsLibrary::MakePageScript(IBrowser& page)
{
    std::unique_ptr<PropertyObjectScript> script;
    m_run([&](W2WorldState& world) {
        if (std::unique_ptr<PropertyScriptCalls> calls = MakeEditorLibraryScript(world, m_kuid))
            script = std::make_unique<LibraryPageScript>(std::move(calls), page);
    });
    // Null covers both a world that ran nothing and a library for which no page calls were made.
    if (!script)
        return nullptr;
    // Every call of the page, and the script's end, where the world lives.
    GameWorldRunner run = m_run;
    // The lambda captures the runner by value, so the returned script does not depend on this
    // object's m_run.
    return std::make_unique<RunPropertyObjectScript>(
        std::move(script), [run](const std::function<void()>& body) { run([&](W2WorldState&) { body(); }); }, nullptr);
}

namespace {

// One reference on a library's script instance, let go where its world lives.
class ScriptInstanceHold
{
public:
    ScriptInstanceHold(GameWorldRunner run, uint64_t reference) : m_run(std::move(run)), m_reference(reference) {}
    ~ScriptInstanceHold()
    {
        const uint64_t reference = m_reference;
        m_run([reference](W2WorldState&) { GSRuntime::GSReleaseReference(reference); });
    }
    // Copying is barred because each hold's destructor releases one reference, and a copy would
    // release the same one twice.
    ScriptInstanceHold(const ScriptInstanceHold&) = delete;
    ScriptInstanceHold& operator=(const ScriptInstanceHold&) = delete;

private:
    GameWorldRunner m_run;
    uint64_t m_reference;
};

} // namespace

std::shared_ptr<void> GameSettingsLibrary::HoldScriptInstance()
{
    uint64_t reference = 0;
    m_run([&](W2WorldState& world) {
        if (HolvarScriptLibrary* library = LibraryOf(world, m_kuid)) {
            reference = library->instance;
            GSRuntime::GSAddReference(reference);
        }
    });
    // Zero means no reference was taken, so no hold is made that would later release one.
    if (!reference)
        return nullptr;
    // The shared_ptr<void> still runs ScriptInstanceHold's destructor, since make_shared records
    // the real type.
    return std::make_shared<ScriptInstanceHold>(m_run, reference);
}

std::vector<KUID> GameSettingsLibraries::FindSettingsLibraries()
{
    KUIDSet found;
    KOBFindLocalAssetsByCategory("SLIB;#GSET", found, false);
    return std::vector<KUID>(found.begin(), found.end());
}

SettingsLibrary* GameSettingsLibraries::GetScriptLibrary(const KUID& kuid)
{
    if (kuid.IsNull() || !m_world)
        return nullptr;
    GameModuleWorld world = m_world();
    // Exists also rejects an empty runner, so the libraries made below can call m_run without
    // testing it.
    if (!GameSettingsLibrary::Exists(world.run, kuid))
        return nullptr;
    // The serial is part of the key, so the same KUID asked for under serials 1 and 2 gets two
    // objects, each with its own world's runner. Entries are not erased here, which keeps earlier
    // returned pointers valid.
    auto& held = m_libraries[{world.serial, kuid.userId, kuid.contentId, kuid.version}];
    if (!held)
        held = std::make_unique<GameSettingsLibrary>(std::move(world.run), kuid);
    return held.get();
}

} // namespace game
