#include "EditorRouteSession.h"

#include "AppMapObjects.h"
#include "Objects.h"
#include "clock/AppClock.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "ground/GroundWorldFiles.h"
#include "ground/GroundWorldMember.h"
#include "kinds/SpecKinds.h"
#include "layers/WorldLayerServices.h"
#include "log/ZelLogChannel.h"
#include "module/Planner.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "save/WorldRouteSave.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"

#include <future>
#include <mutex>

namespace editorsession {

// The ground part of an edited world; every other part to the services
// installed before.
class GroundMembers final : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

} // namespace editorsession

void InstallEditorWorldServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstallMapObjectServices();
        static editorsession::GroundMembers ground(W2WorldMemberServices::Get());
        static TrackWorldMembers track(&ground, nullptr);
        W2WorldMemberServices::Install(&track);
        static TrackWorldFiles trackFiles;
        if (!W2TrackFiles::IsInstalled())
            W2TrackFiles::Install(&trackFiles);
        static GroundWorldFiles groundFiles;
        if (!W2GroundFiles::IsInstalled())
            W2GroundFiles::Install(&groundFiles);
        TrackUndoItems::Install();
    });
}

// The window side of the adapters until the editor has windows: messages are
// kept and logged, merges into a layer are not started.
class EditorRouteSession::Window final : public LayerDialogWindow
{
public:
    explicit Window(const Localiser& localise) : m_localise(localise) {}

    void StartMergeIntoLayer(uint8_t id) override
    {
        Keep("EditorRouteSession::StartMergeIntoLayer> not offered (layer " + std::to_string(id) + ")");
    }
    void ShowMessage(const std::string& text, int32_t) override { Keep(text); }
    double Now() const override { return AppClock::Get(); }
    std::string Localise(const std::string& key) const override { return m_localise ? m_localise(key) : key; }

    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_messages;
    }

private:
    void Keep(const std::string& text)
    {
        Zel::LogProgress("EditorRouteSession::ShowMessage> %s", text.c_str());
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.push_back(text);
    }

    const Localiser& m_localise;
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

// The world thread's parts, made and dropped there (tools before the module).
struct EditorRouteSession::Parts
{
    std::unique_ptr<Window> window;
    std::unique_ptr<Planner> editor;
    struct Offered
    {
        int32_t tab;
        std::unique_ptr<WorldEditorTool> tool;
    };
    std::vector<Offered> tools;
    std::unique_ptr<WorldLayerServices> layers;
    std::unique_ptr<WorldRouteSave> save;
};

EditorRouteSession::EditorRouteSession(Localiser localise) : m_localise(std::move(localise)) {}

EditorRouteSession::~EditorRouteSession()
{
    if (!m_world)
        return;
    Run([this] {
        if (m_parts) {
            m_parts->layers.reset();
            m_parts->save.reset();
            m_parts->tools.clear();
            m_parts->editor.reset();
        }
        m_world->GetLoadSave()->ClearRoute(true);
        m_world->GetLoadSave()->SetSessionSpec(SpecReference());
    });
    m_world.reset();
}

bool EditorRouteSession::Run(const std::function<void()>& body, std::chrono::seconds limit)
{
    if (!m_world)
        return false;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!m_world->PostJob([&body, done] {
            body();
            done->set_value();
        }))
        return false;
    return finished.wait_for(limit) == std::future_status::ready;
}

bool EditorRouteSession::Open(const KUID& route, const KUID& session, std::string& error)
{
    if (m_world) {
        error = "the editor has a route open";
        return false;
    }
    InstallEditorWorldServices();
    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("Planner"));
    m_parts = std::make_unique<Parts>();
    bool loaded = false;
    const bool ran = Run([&] {
        W2WorldStateLoadSave& files = *m_world->GetLoadSave();
        loaded = files.LoadRoute(W2AssetServices::Get().GetSpec(route, &SpecTypeTestFor<MapSpec>));
        if (!loaded) {
            error = "the route " + std::string(route.ToString().TextOrEmpty()) + " does not load";
            return;
        }
        if (!session.IsNull()) {
            const SpecReference spec = W2AssetServices::Get().GetSpec(session, &SpecTypeTestFor<ProfileSpec>);
            if (!spec) {
                error = "the session " + std::string(session.ToString().TextOrEmpty()) + " does not load";
                loaded = false;
                return;
            }
            files.SetSessionSpec(spec);
        }
        Parts& p = *m_parts;
        p.window = std::make_unique<Window>(m_localise);
        p.editor = std::make_unique<Planner>(*m_world, nullptr);
        Planner& editor = *p.editor;
        editor.SetLayerTable(TrackWorldMembers::GetLayerTable(*m_world));
        const EditorToolWorld on{editor, GroundWorldMember::FindGround(*m_world), Objects::Find(m_world.get()),
                                 editor.GetUndo()};
        const auto offer = [&](int32_t tab, std::unique_ptr<WorldEditorTool> tool) {
            editor.AddTool(tab, tool.get());
            p.tools.push_back({tab, std::move(tool)});
        };
        using namespace EditorToolIds;
        offer(kTopologyTab, std::make_unique<GroundHeightTool>(on, kRaiseGround, 1.0f));
        offer(kTopologyTab, std::make_unique<GroundHeightTool>(on, kLowerGround, -1.0f));
        offer(kPaintTab, std::make_unique<PaintDrawTool>(on));
        offer(kObjectsTab, std::make_unique<ObjectAddTool>(on));
        offer(kObjectsTab, std::make_unique<ObjectDeleteTool>(on));
        p.layers = std::make_unique<WorldLayerServices>(*m_world, *p.window);
        p.save = std::make_unique<WorldRouteSave>(*m_world);
    });
    if (!ran)
        error = "the editor's world did not answer";
    if (!ran || !loaded) {
        Zel::LogError("EditorRouteSession::Open> %s", error.c_str());
        return false;
    }
    return true;
}

Planner* EditorRouteSession::GetEditor() const
{
    return m_parts ? m_parts->editor.get() : nullptr;
}

WorldLayerServices* EditorRouteSession::GetLayerServices() const
{
    return m_parts ? m_parts->layers.get() : nullptr;
}

WorldRouteSave* EditorRouteSession::GetRouteSave() const
{
    return m_parts ? m_parts->save.get() : nullptr;
}

WorldEditorTool* EditorRouteSession::GetTool(int32_t tab, int32_t id) const
{
    if (!m_parts)
        return nullptr;
    for (const Parts::Offered& offered : m_parts->tools)
        if (offered.tab == tab && offered.tool->GetID() == id)
            return offered.tool.get();
    return nullptr;
}

std::vector<std::string> EditorRouteSession::GetMessages() const
{
    return m_parts && m_parts->window ? m_parts->window->Messages() : std::vector<std::string>();
}
