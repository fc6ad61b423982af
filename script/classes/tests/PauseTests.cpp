#include "ClassesTestSupport.h"

#include "bindings/GSClassBindings.h"
#include "bindings/GSGamePause.h"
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
    GSGamePause::SetIgnorePause(&context, false);
    EXPECT_TRUE(GSGamePause::IsPaused(&context));

    // An object that goes away stops pausing the world.
    delete object;
    EXPECT_FALSE(GSGamePause::IsPaused(&context));
    GSGamePause::Forget(&context);
}

TEST(NormalizedSystemTime, HalfAtMidnightOneAtNoon)
{
    struct Case
    {
        int32_t h, m, s;
        float t;
    };
    const Case cases[] = {
        {0, 0, 0, 0.5f}, {12, 0, 0, 1.0f}, {18, 0, 0, 0.25f}, {6, 0, 0, 0.75f}, {12, 0, 1, 1.0f / 86400.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GSClassBindings::NormalizedTimeOf(c.h, c.m, c.s), c.t, 1e-6f) << c.h << ":" << c.m << ":" << c.s;
}

} // namespace
