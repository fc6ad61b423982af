// The session-rules dialog's services over a real world: its session data
// and session-changed flag are the world's own.

#include "rules/WorldProfileEditServices.h"

#include "persistence/SessionData.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace worldprofileedittests
{

// Gives the services a driving state the test can flip and counts the close requests. Localise
// puts the key in angle brackets, so a returned text shows that it really went through the host.
struct Host : ProfileEditHost
{
    bool driving = true;
    int closes = 0;
    bool IsDriving() const override { return driving; }
    std::string Localise(const std::string& key) const override { return "<" + key + ">"; }
    void CloseWindow() override { ++closes; }
};

TEST(WorldProfileEditServices, SessionDataAndTheChangedFlagAreTheWorlds)
{
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("rules"));
    Host host;
    const bool ran = vosktest::RunPostedJob(*world, [&] {
        W2WorldStateLoadSave& files = *world->GetLoadSave();
        WorldProfileEditServices services(*world, host);
        // Compares the pointers without asking for a record to be made, so it holds whether or not
        // the world has session data yet.
        EXPECT_EQ(services.GetSessionData(false), files.GetSessionData(false));
        SessionData* data = services.GetSessionData(true);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data, files.GetSessionData(false));
        // Cleared through the world and then set through the services, so the flag read next
        // proves that both use the same one.
        files.SetSessionChanged(false);
        services.SetSessionChanged();
        EXPECT_TRUE(files.IsSessionChanged());
        EXPECT_TRUE(services.IsDriving());
        // Changed after the services were built: they must ask the host at each call and not keep
        // the first answer.
        host.driving = false;
        EXPECT_FALSE(services.IsDriving());
        EXPECT_EQ(services.Localise("$k"), "<$k>");
        services.CloseWindow();
    });
    EXPECT_TRUE(ran);
    // The host lives outside the job, so its count can still be read once the job has run.
    EXPECT_EQ(host.closes, 1);
}

} // namespace worldprofileedittests
