#include "GameAchievements.h"

#include "DriveSession.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "interface/GSOInterface.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "objects/HolvarScriptLibrary.h"

namespace game {

namespace {
constexpr const char* kDisplayMainWindow = "$void@Achievements::DisplayMainWindow()";
} // namespace

bool GameAchievements::ShowMainWindow(HolvarScriptContext& context, const KUID& kuid)
{
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    if (!library || library->HasFailed() || !library->Header() || !library->ScriptClass()) {
        Zel::LogWarning("GameAchievements::ShowMainWindow> no achievements library %s with a script",
                        kuid.ToString().TextOrEmpty());
        return false;
    }
    if (!GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context, kDisplayMainWindow)) {
        Zel::LogWarning("GameAchievements::ShowMainWindow> %s of %s failed", kDisplayMainWindow, kuid.ToString().TextOrEmpty());
        return false;
    }
    Zel::LogProgress("GameAchievements::ShowMainWindow> the achievements library %s showed its window",
                     kuid.ToString().TextOrEmpty());
    return true;
}

bool GameAchievements::ShowMainWindow(HolvarScriptContext& context)
{
    return ShowMainWindow(context, GSOInterface::kAchievementsLibrary);
}

bool GameAchievements::ShowMainWindow(drive::DriveSession& session)
{
    bool shown = false;
    session.WithWorld([&shown](W2WorldState& world, WorldList*) {
        if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world))
            shown = ShowMainWindow(*context);
    });
    return shown;
}

} // namespace game
