/*
 * Connects the shared start of a game module to a desktop game window. Loads travel as jobs: a
 * command copies its arguments into a closure and queues it on the world, so the caller returns
 * without waiting for the load or hearing its outcome. The host's answers about the asset, the
 * preview flag and full screen come at once on the calling thread, from the wiring, the spec
 * services, the settings or the platform. A settings broadcast builds a brief command object for
 * each registered world and uses the same queue.
 */
#include "GameWindowStart.h"

#include "GameSessionWorld.h"
#include "GameWindowDesktop.h"
#include "gamewindow/GameWorldRegistry.h"
#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "persistence/W2AssetServices.h"
#include "settings/AppSettings.h"
#include "sheets/UIWindowSheet.h"
#include "toplevel/UIWindow.h"

namespace game {

GameModuleHost::AssetKind GetGameAssetKind(const KUID& kuid)
{
    using Kind = GameModuleHost::AssetKind;
    // The reference holds a use of the spec while its type is tested.
    const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<HolvarBaseSpec>);
    if (!spec)
        return Kind::kMissing;
    // The first match returns, so a spec class deriving from another one tested here must be
    // tested before its base.
    if (spec.As<MapSpec>())
        return Kind::kRoute;
    if (spec.As<ProfileSpec>())
        return Kind::kSession;
    if (spec.As<TestTrackCourseSpec>())
        return Kind::kTestTrackCourse;
    if (spec.As<MOVehicleSpec>() || spec.As<ConsistSpec>())
        return Kind::kVehicle;
    if (spec.As<GSOGameplayMenuSpec>())
        return Kind::kGameplayMenu;
    return Kind::kOther;
}

// The queue hands its jobs a plain GameWorld, so the job is wrapped in one that casts. The cast
// checks nothing at run time and holds only while the platform makes no other class of world. A
// null world and a refused job end alike, with a warning and no retry.
void GameWindowWorldCommands::Post(const char* command, std::function<void(GameSessionWorld&)> job)
{
    // Every world of a game window is a GameSessionWorld (its platform made it).
    if (!m_world || !m_world->Post([job = std::move(job)](GameWorld& w) { job(static_cast<GameSessionWorld&>(w)); }))
        Zel::LogWarning("GameWindowWorldCommands::%s> the world takes no more commands; dropped", command);
}

void GameWindowWorldCommands::LoadRoute(const KUID& kuid)
{
    // Captured by value: the job runs later, when the caller's reference may be gone.
    Post("LoadRoute", [kuid](GameSessionWorld& w) { w.LoadRoute(kuid); });
}

void GameWindowWorldCommands::LoadSession(const KUID& kuid)
{
    Post("LoadSession", [kuid](GameSessionWorld& w) { w.LoadSession(kuid); });
}

void GameWindowWorldCommands::LoadTestTrackCourse(const KUID& course, const KUID& vehicle)
{
    Post("LoadTestTrackCourse", [course, vehicle](GameSessionWorld& w) { w.LoadTestTrackCourse(course, vehicle); });
}

void GameWindowWorldCommands::LoadObjectPreview(const KUID& kuid)
{
    Post("LoadObjectPreview", [kuid](GameSessionWorld& w) { w.LoadObjectPreview(kuid); });
}

void GameWindowWorldCommands::LoadObjectPreviewInterface()
{
    Post("LoadObjectPreviewInterface", [](GameSessionWorld& w) { w.LoadObjectPreviewInterface(); });
}

void GameWindowWorldCommands::LoadPlannerUserInterface(bool openExisting)
{
    Post("LoadPlannerUserInterface", [openExisting](GameSessionWorld& w) { w.LoadPlannerUserInterface(openExisting); });
}

void GameWindowWorldCommands::LoadDriverUserInterface()
{
    Post("LoadDriverUserInterface", [](GameSessionWorld& w) { w.LoadDriverUserInterface(); });
}

void GameWindowWorldCommands::LoadTestTrackUserInterface()
{
    Post("LoadTestTrackUserInterface", [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(); });
}

void GameWindowWorldCommands::LoadMenuUserInterface(const KUID& kuid)
{
    // A null KUID travels as empty text, not as the printed form of a null id.
    const std::string text = kuid.IsNull() ? std::string() : std::string(kuid.ToString().TextOrEmpty());
    Post("LoadMenuUserInterface", [text](GameSessionWorld& w) { w.LoadMenuUserInterface(text); });
}

void GameWindowWorldCommands::CaptureObjectPreviewThumbnail(void*, void*, bool)
{
    Zel::LogWarning("GameWindowWorldCommands::CaptureObjectPreviewThumbnail> the game window's preview captures no "
                    "thumbnails");
}

void GameWindowWorldCommands::ApplySettingsChange(uint32_t flags)
{
    // Bypasses Post because ApplySettingsChange belongs to GameWorld itself, so no cast is needed.
    if (!m_world || !m_world->Post([flags](GameWorld& w) { w.ApplySettingsChange(flags); }))
        Zel::LogWarning("GameWindowWorldCommands::ApplySettingsChange> the world takes no more commands; dropped");
}

GameWindowModuleHost::GameWindowModuleHost(GameWindowDesktop& platform, Wiring wiring)
    : m_platform(platform), m_wiring(std::move(wiring))
{
}

GameModuleHost::AssetKind GameWindowModuleHost::GetAssetKind(const KUID& kuid)
{
    return m_wiring.kindOf ? m_wiring.kindOf(kuid) : GetGameAssetKind(kuid);
}

void GameWindowModuleHost::ShowMessage(const std::string& text)
{
    // Logged before either way of showing it, so the text is kept even when a replacement takes
    // it.
    Zel::LogError("GameWindowModuleHost::ShowMessage> %s", text.c_str());
    if (m_wiring.showMessage) {
        m_wiring.showMessage(text);
        return;
    }
    // With no front window the sheet is still requested, and is merely left uncentred.
    UIWindow* front = UIWindow::GetFrontWindow(false);
    TextPromptSheet* sheet = ShowMessageSheet(front, CXString(text.c_str()));
    if (sheet && front)
        sheet->CenterOver(front);
}

bool GameWindowModuleHost::GetPreviewFlag()
{
    // The flag lives in the platform because this host lasts only for one start.
    return m_platform.GetPreviewLoaded();
}

void GameWindowModuleHost::SetPreviewFlag(bool on)
{
    m_platform.SetPreviewLoaded(on);
}

bool GameWindowModuleHost::WantsFullScreen()
{
    return m_wiring.wantsFullScreen ? m_wiring.wantsFullScreen() : AppSettings::GetStartFullScreen();
}

bool GameWindowModuleHost::IsFullScreen()
{
    return m_platform.IsControlFullScreen();
}

void GameWindowModuleHost::ToggleFullScreen()
{
    m_platform.ToggleFullScreen();
}

void BroadcastGameSettingsChange(uint32_t flags)
{
    // The start code decides what to post; this callback only repeats it for each world. The
    // command object may go at once, since queued jobs capture their arguments and not the object.
    GameModuleStart::BroadcastSettingsChange(flags, [](const std::function<void(GameWorldCommands&)>& post) {
        GameWorldRegistry::ForEach([&post](const std::shared_ptr<GameWorld>& world) {
            GameWindowWorldCommands commands(world);
            post(commands);
        });
    });
}

} // namespace game
