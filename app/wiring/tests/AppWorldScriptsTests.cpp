#include "AppWorldScripts.h"

#include "PostedJobSupport.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSExceptionLog.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "state/W2WorldState.h"
#include "world/GSOWorldStateHost.h"

#include <gtest/gtest.h>

// After the start-up's install every world has its script context, its World
// object over the world and its exception log installed in the context.
TEST(AppStartUpWiring, AWorldHasItsScriptContextAndExceptionLog)
{
    InstallWorldScripts();
    bool context = false, handler = false, host = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("WiredWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* scripts = GSOWorldScriptMembers::GetScriptContext(world);
            context = scripts != nullptr;
            handler = scripts && scripts->exceptionHandler &&
                      scripts->exceptionHandler == GSOWorldScriptMembers::GetExceptionLog(world);
            GSOWorldStateHost* worldHost = GSOWorldScriptMembers::GetWorldHost(world);
            host = worldHost && &worldHost->World() == &world;
        }));
    }
    EXPECT_TRUE(context);
    EXPECT_TRUE(handler);
    EXPECT_TRUE(host);
}
