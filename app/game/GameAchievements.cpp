/*
 * Calls the script methods of an achievements library and turns the outcome into a bool plus an
 * optional result. A call looks the library up in a script context, rejects it if it failed or
 * lacks a script, builds the arguments as script references, runs the method and logs a failure.
 * The drive session overloads get the context from the session's world and pass on to the context
 * overloads. Session prerequisites take another way in: an installed adapter turns an untyped
 * world pointer into its context and asks the same progress and name functions.
 */
#include "GameAchievements.h"

#include "DriveSession.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "interface/GSOInterface.h"
#include "kuids/GSOKUID.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "specs/ProfileAssetSpec.h"
#include "objects/HolvarScriptLibrary.h"
#include "token/GSOSecurityToken.h"
#include "values/GSArray.h"
#include "values/GSString.h"

namespace game {

namespace {
// Full signatures: result type, class, method and argument types. The same text is used to look a
// method up, to call it and to log it, so it must match the script's declaration. The result type
// also fixes what the caller passes for the answer: a float for "$float", a 64-bit reference for
// "$string", nothing for "$void".
constexpr const char* kDisplayMainWindow = "$void@Achievements::DisplayMainWindow()";
constexpr const char* kDisableTracking = "$void@Achievements::DisableAchievementTracking(SecurityToken)";
constexpr const char* kGetProgress = "$float@Achievements::GetAchievementProgress(KUID,string)";
constexpr const char* kGetDisplayName = "$string@Achievements::GetAchievementDisplayName(KUID,string)";

// Gives the library only when it can take this very call: not failed, with an instance and a
// class, and with the method in that class or one it inherits from. The class is tested before it
// is searched, so the order of the conditions matters. Null stands for every one of these
// failures; the callers log it.
HolvarScriptLibrary* ScriptedLibrary(HolvarScriptContext& context, const KUID& kuid, const char* method)
{
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    if (!library || library->HasFailed() || !library->Header() || !library->ScriptClass() ||
        !library->ScriptClass()->FindFunctionInHierarchy(method, nullptr, nullptr, nullptr))
        return nullptr;
    return library;
}
// The call's two arguments, each with the one count the call takes over.
uint64_t KUIDArgument(HolvarScriptContext& context, const KUID& asset)
{
    // A null asset goes to the script as reference 0, a null object, and not as a KUID object
    // holding a null id.
    return asset.IsNull() ? 0 : GSOKUID::NewReference(&context, asset);
}

uint64_t NameArgument(HolvarScriptContext& context, const char* name)
{
    // Unlike the asset, a missing name becomes an empty string object, so the script does not get
    // a null reference here.
    return (new GSRuntime::GSString(&context, name ? name : ""))->GetInstance();
}

// A world's prerequisites over its script context's achievements library.
class WorldPrerequisites final : public ProfileAchievements
{
public:
    // A quiet test that looks for no particular method. A library can pass it and still have
    // GetProgress or GetDisplayName return false because its script lacks that method.
    bool HasLibrary(void* world) override
    {
        HolvarScriptContext* context = Context(world);
        HolvarScriptLibrary* library = context ? context->GetScriptLibrary(GSOInterface::kAchievementsLibrary) : nullptr;
        return library && !library->HasFailed() && library->Header() && library->ScriptClass();
    }
    bool GetProgress(void* world, const KUID& asset, const char* name, float& progress) override
    {
        HolvarScriptContext* context = Context(world);
        return context &&
               GameAchievements::GetProgress(*context, GSOInterface::kAchievementsLibrary, asset, name, progress);
    }
    bool GetDisplayName(void* world, const KUID& asset, const char* name, std::string& text) override
    {
        HolvarScriptContext* context = Context(world);
        return context &&
               GameAchievements::GetDisplayName(*context, GSOInterface::kAchievementsLibrary, asset, name, text);
    }

private:
    static HolvarScriptContext* Context(void* world)
    {
        // The cast is unchecked: whoever calls through ProfileAchievements must pass a
        // W2WorldState. A null world gives a null context, which the three overrides turn into
        // false.
        return world ? GSOWorldScriptMembers::GetScriptContext(*static_cast<W2WorldState*>(world)) : nullptr;
    }
};
} // namespace

bool GameAchievements::GetProgress(HolvarScriptContext& context, const KUID& kuid, const KUID& asset, const char* name,
                                   float& progress)
{
    HolvarScriptLibrary* library = ScriptedLibrary(context, kuid, kGetProgress);
    if (!library) {
        Zel::LogWarning("GameAchievements::GetProgress> no achievements library %s with %s",
                        kuid.ToString().TextOrEmpty(), kGetProgress);
        return false;
    }
    // The answer goes into a local first, so the caller's progress keeps its old value when the
    // call fails.
    float answer = 0.0f;
    // The arguments are made inside the call expression, after the library has passed its test.
    // Made earlier, they would still be held on the return above, as it is the call that takes
    // over their counts.
    if (!GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context, kGetProgress, &answer,
                                         KUIDArgument(context, asset), NameArgument(context, name))) {
        Zel::LogWarning("GameAchievements::GetProgress> %s of %s failed", kGetProgress, kuid.ToString().TextOrEmpty());
        return false;
    }
    progress = answer;
    return true;
}

bool GameAchievements::GetDisplayName(HolvarScriptContext& context, const KUID& kuid, const KUID& asset,
                                      const char* name, std::string& text)
{
    HolvarScriptLibrary* library = ScriptedLibrary(context, kuid, kGetDisplayName);
    if (!library) {
        Zel::LogWarning("GameAchievements::GetDisplayName> no achievements library %s with %s",
                        kuid.ToString().TextOrEmpty(), kGetDisplayName);
        return false;
    }
    // A script string comes back as a reference, not as text; 0 stands for null.
    uint64_t answer = 0;
    if (!GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context, kGetDisplayName, &answer,
                                         KUIDArgument(context, asset), NameArgument(context, name))) {
        Zel::LogWarning("GameAchievements::GetDisplayName> %s of %s failed", kGetDisplayName,
                        kuid.ToString().TextOrEmpty());
        return false;
    }
    // A null string is no name.
    const GSRuntime::GSString* shown = GSRuntime::GSString::FromReference(answer);
    // Worked out before the reference is released, because the string may be gone after that. An
    // empty string still counts as a name and gives true with empty text; null gives false and
    // leaves text as it was.
    const bool named = shown != nullptr;
    if (named)
        text.assign(shown->text.Length() ? shown->text.Text() : "", shown->text.Length());
    // Drops the count that came with the answer. The characters have been copied into text by now.
    GSRuntime::GSReleaseReference(answer);
    return named;
}

void GameAchievements::InstallSessionPrerequisites()
{
    // Made on the first call and not deleted, so the installed pointer stays valid until the
    // program ends. A second call installs the same object again.
    static WorldPrerequisites* const prerequisites = new WorldPrerequisites();
    ProfileAchievements::Install(prerequisites);
}

// Does not look the method up beforehand, so a library without it is logged as a failed call and
// not as a missing library.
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
    // This function's own count on the array, needed until the token has been built from it. It is
    // given back before the call is made, so neither outcome of the call leaves it held.
    const uint64_t rightsArray = rights->GetInstance();
    // Issued by the library to itself; the call's frame takes the token's one count.
    const uint64_t token = GSOSecurityToken::Release(new GSOSecurityToken(&context, library, kuid, rightsArray));
    GSRuntime::GSReleaseReference(rightsArray);
    // A token of 0 skips the call and is logged like a failed one.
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
    // Stays false when the session has no world to run the function on, or when that world has no
    // script context. Neither case is logged here.
    bool done = false;
    session.WithWorld([&done](W2WorldState& world, WorldList*) {
        if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world))
            done = DisableTracking(*context, GSOInterface::kAchievementsLibrary);
    });
    return done;
}

bool GameAchievements::ShowMainWindow(drive::DriveSession& session)
{
    // Set from inside the lambda and read after WithWorld returns, as in DisableTracking above.
    bool shown = false;
    session.WithWorld([&shown](W2WorldState& world, WorldList*) {
        if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world))
            shown = ShowMainWindow(*context);
    });
    return shown;
}

} // namespace game
