#include "GameAchievements.h"

#include "DriveSession.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "interface/GSOInterface.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "objects/HolvarScriptLibrary.h"
#include "token/GSOSecurityToken.h"
#include "values/GSArray.h"
#include "values/GSString.h"

namespace game {

namespace {
constexpr const char* kDisplayMainWindow = "$void@Achievements::DisplayMainWindow()";
constexpr const char* kDisableTracking = "$void@Achievements::DisableAchievementTracking(SecurityToken)";

HolvarScriptLibrary* ScriptedLibrary(HolvarScriptContext& context, const KUID& kuid, const char* method)
{
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    if (!library || library->HasFailed() || !library->Header() || !library->ScriptClass() ||
        !library->ScriptClass()->FindFunctionInHierarchy(method, nullptr, nullptr, nullptr))
        return nullptr;
    return library;
}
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

bool GameAchievements::DisableTracking(HolvarScriptContext& context, const KUID& kuid)
{
    HolvarScriptLibrary* library = ScriptedLibrary(context, kuid, kDisableTracking);
    if (!library) {
        Zel::LogWarning("GameAchievements::DisableTracking> no achievements library %s with %s",
                        kuid.ToString().TextOrEmpty(), kDisableTracking);
        return false;
    }
    // The rights: one script string, "AdminAccess".
    auto* rights = new GSRuntime::GSArray(&context, true);
    rights->SetReference(0, (new GSRuntime::GSString(&context, "AdminAccess"))->GetInstance(), false, nullptr);
    const uint64_t rightsArray = rights->GetInstance();
    // Issued by the library to itself; the call's frame takes the token's one count.
    const uint64_t token = GSOSecurityToken::Release(new GSOSecurityToken(&context, library, kuid, rightsArray));
    GSRuntime::GSReleaseReference(rightsArray);
    if (!token || !GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context,
                                                   kDisableTracking, token)) {
        Zel::LogWarning("GameAchievements::DisableTracking> %s of %s failed", kDisableTracking,
                        kuid.ToString().TextOrEmpty());
        return false;
    }
    Zel::LogProgress("GameAchievements::DisableTracking> the achievements library %s tracks nothing more",
                     kuid.ToString().TextOrEmpty());
    return true;
}

bool GameAchievements::DisableTracking(drive::DriveSession& session)
{
    bool done = false;
    session.WithWorld([&done](W2WorldState& world, WorldList*) {
        if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world))
            done = DisableTracking(*context, GSOInterface::kAchievementsLibrary);
    });
    return done;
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
