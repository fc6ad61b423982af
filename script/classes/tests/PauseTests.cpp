/*
 * Puts a pause request on an object in a live context's router and reads the outcome back through
 * GSGamePause::IsPaused. The requests sit outside the object but end with it, and the pause, asset
 * and KUID registries hold nothing for a context once it is destroyed. A separate plain test
 * checks the conversion of clock time to a day fraction.
 */
#include "ClassesTestSupport.h"

#include "bindings/GSClassBindings.h"
#include "bindings/GSGamePause.h"
#include "asset/GSOAsset.h"
#include "kuids/GSOKUID.h"
#include "startup/GSScriptClasses.h"

#include "context/GSGameObject.h"
#include "context/HolvarScriptContext.h"
#include "router/GSRouter.h"

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

using PauseTest = ScriptsFixture;

TEST_F(PauseTest, TheWorldIsPausedWhileALiveObjectAsksForIt)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    ASSERT_TRUE(CoreScriptLibraryCheck() && InitScriptClasses());
    HolvarScriptContext context;
    auto* object = new GSGameObject();
    ASSERT_TRUE(object->SetScriptClass(GSGameObjectClass(), &context));
    ASSERT_TRUE(context.router->AddNode(object));
    EXPECT_FALSE(GSGamePause::IsPaused(&context));

    // Twice on and once off leaves the world running.
    GSGamePause::Set(&context, object, true);
    GSGamePause::Set(&context, object, true);
    EXPECT_TRUE(GSGamePause::IsPaused(&context));
    GSGamePause::Set(&context, object, false);
    EXPECT_FALSE(GSGamePause::IsPaused(&context));

    GSGamePause::Set(&context, object, true);
    GSGamePause::SetIgnorePause(&context, true);
    EXPECT_FALSE(GSGamePause::IsPaused(&context));
    // The override masks the request without dropping it: the world is paused again here with no
    // further Set.
    GSGamePause::SetIgnorePause(&context, false);
    EXPECT_TRUE(GSGamePause::IsPaused(&context));

    // An object that goes away stops pausing the world.
    delete object;
    EXPECT_FALSE(GSGamePause::IsPaused(&context));
    GSGamePause::Forget(&context);
}

TEST_F(PauseTest, ATornDownContextLeavesNothingBehind)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    ASSERT_TRUE(CoreScriptLibraryCheck() && InitScriptClasses());
    // After the inner block this pointer is just a lookup key; it must not be dereferenced.
    HolvarScriptContext* gone = nullptr;
    {
        HolvarScriptContext context;
        gone = &context;
        auto* object = new GSGameObject();
        ASSERT_TRUE(object->SetScriptClass(GSGameObjectClass(), &context));
        ASSERT_TRUE(context.router->AddNode(object));
        GSGamePause::Set(&context, object, true);
        ASSERT_TRUE(GSGamePause::IsPaused(&context));
        ASSERT_NE(GSOAsset::GetOrCreate(&context, KUID(600, 1, 0)), nullptr);
        ASSERT_NE(GSOKUID::GetOrCreate(&context, KUID(600, 2, 0)), nullptr);
        // Counts of one here show that the zeros after the block come from teardown, not from
        // registries that were never filled.
        EXPECT_EQ(GSOAsset::CountCached(&context), 1u);
        EXPECT_EQ(GSOKUID::CountCached(&context), 1u);
    }
    // Nothing of the context is looked at again: its registries went with it.
    EXPECT_FALSE(GSGamePause::IsPaused(gone));
    EXPECT_EQ(GSOAsset::CountCached(gone), 0u);
    EXPECT_EQ(GSOKUID::CountCached(gone), 0u);
}

TEST(NormalizedSystemTime, HalfAtMidnightOneAtNoon)
{
    struct Case
    {
        int32_t h, m, s;
        float t;
    };
    // The fraction is the time of day plus a half, wrapped into (0, 1]. 18:00 gives 0.75 + 0.5 =
    // 1.25, so 0.25; noon gives exactly 1 and not 0, and one second later it restarts at 1/86400.
    const Case cases[] = {
        {0, 0, 0, 0.5f}, {12, 0, 0, 1.0f}, {18, 0, 0, 0.25f}, {6, 0, 0, 0.75f}, {12, 0, 1, 1.0f / 86400.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GSClassBindings::NormalizedTimeOf(c.h, c.m, c.s), c.t, 1e-6f) << c.h << ":" << c.m << ":" << c.s;
}

} // namespace
