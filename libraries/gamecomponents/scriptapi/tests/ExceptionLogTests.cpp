#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineLogCapture.h"
#include "context/GSGameObject.h"
#include "exceptions/GSExceptionLog.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "state/W2WorldState.h"
#include "text/CXString.h"

namespace {

struct CountingListener : ScriptExceptionListener
{
    int told = 0;
    void OnExceptionLogged() override { ++told; }
};

std::string Title(const GSExceptionLog& log, size_t i)
{
    return log.Entries().at(i)->title.Text();
}

} // namespace

// One failing script fills one entry: the repeat is counted and moved to the
// front, and only the first is written to the engine log.
TEST(GSExceptionLog, TheSameExceptionTwiceIsOneEntryWithCountTwo)
{
    EngineLogCapture engineLog;
    GSExceptionLog log;
    CountingListener listener;
    log.AddListener(&listener);
    log.LogException("Probe.Run> bad (file probe.gsl)", nullptr, nullptr, false);
    log.LogException("other", nullptr, nullptr, false);
    log.LogException("Probe.Run> bad (file probe.gsl)", nullptr, nullptr, false);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(Title(log, 0), "Unknown : Probe.Run> bad (file probe.gsl)");
    EXPECT_EQ(log.Entries()[0]->count, 2);
    EXPECT_EQ(log.Entries()[1]->count, 1);
    EXPECT_EQ(engineLog.Count("SCRIPT EXCEPTION"), 2u);
    EXPECT_EQ(listener.told, 3);
}

TEST(GSExceptionLog, CountsAndEntriesAreCapped)
{
    GSExceptionLog log;
    for (int i = 0; i < 10005; ++i)
        log.LogError("again", "details");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0]->count, GSExceptionLog::kMaxCount);
    EXPECT_STREQ(log.Entries()[0]->details.Text(), "details");

    // "again" is the oldest once 100 more come in, and the 101st pushes it out.
    for (int i = 0; i < 100; ++i)
        log.LogError(("e" + std::to_string(i)).c_str(), "");
    ASSERT_EQ(log.Entries().size(), GSExceptionLog::kMaxEntries);
    EXPECT_EQ(Title(log, 0), "e99");
    EXPECT_EQ(Title(log, 99), "e0");
}

// While the exception dialog is open, and from any other thread than the
// world's, nothing is taken and no listener is told.
TEST(GSExceptionLog, SuppressedOrForeignExceptionsAreDropped)
{
    GSExceptionLog log;
    CountingListener listener;
    log.AddListener(&listener);
    log.AddListener(&listener); // told once all the same
    log.suppressed = true;
    log.LogException("text", nullptr, nullptr, false);
    log.LogError("title", "details");
    EXPECT_TRUE(log.Entries().empty());
    log.suppressed = false;
    std::thread other([&] { log.LogException("text", nullptr, nullptr, false); });
    other.join();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(listener.told, 0);
    log.LogException("text", nullptr, nullptr, false);
    EXPECT_EQ(listener.told, 1);
    log.RemoveListener(&listener);
    log.LogException("text", nullptr, nullptr, false);
    EXPECT_EQ(listener.told, 1);
}

// A game object without a script class is "Unknown"; a described object's
// description leads the details.
TEST(GSExceptionLog, TitlesAndDetailsNameTheObject)
{
    GSExceptionLog log;
    GSRuntime::GSGameObject object;
    log.LogException("oops", nullptr, &object, false);
    EXPECT_EQ(Title(log, 0), "Unknown : oops");
    log.SetObjectDescriber([](GSRuntime::GSGameObject*, Zel::String& out) {
        out.Format("%s", "<kuid:1:2> \"Shed\"");
        return true;
    });
    log.LogException("again", nullptr, &object, false);
    EXPECT_STREQ(log.Entries()[0]->details.Text(), "<kuid:1:2> \"Shed\"\r\n\r\nStack dump:\r\n\r\n");
}

TEST(GSExceptionLog, WhatIsLeftGoesToTheEngineLogOldestFirst)
{
    EngineLogCapture engineLog;
    {
        GSExceptionLog log;
        log.LogError("first", "one");
        log.LogError("second", "two");
        engineLog.Take();
    }
    std::vector<std::string> lines = engineLog.Take();
    std::vector<size_t> at;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("~GSExceptionLog> Uncleared exception, details follow:") != std::string::npos)
            at.push_back(i);
    ASSERT_EQ(at.size(), 2u);
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    EXPECT_LT(joined.find("first"), joined.find("second"));
}

// A world made while the script members are installed has an exception log;
// on its thread the log becomes its context's handler and takes the world's
// errors, the same error twice as one entry.
TEST(GSOWorldScriptMembers, AWorldHasAnExceptionLogThatItsContextAndErrorsReach)
{
    GSOWorldScriptMembers members(nullptr);
    // Put back as the test ends, even when it stops early: none left pointing at this local.
    struct Installed
    {
        explicit Installed(W2WorldMemberServices* members) : before(W2WorldMemberServices::Get())
        {
            W2WorldMemberServices::Install(members);
        }
        ~Installed() { W2WorldMemberServices::Install(before); }
        W2WorldMemberServices* before;
    } installed(&members);
    std::vector<std::string> failures;
    {
        EngineLogCapture log;
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ExceptionLogWorld"));
        GSExceptionLog* made = GSOWorldScriptMembers::GetExceptionLog(world);
        ASSERT_NE(made, nullptr);
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        ASSERT_TRUE(world.PostJob([&, done] {
            GSRuntime::GSContext context;
            if (!GSOWorldScriptMembers::InstallExceptionLog(world, context) || context.exceptionHandler != made)
                failures.push_back("not the context's handler");
            GSOWorldScriptMembers::ReportError(world, "Missing asset", "<kuid:1:2>");
            GSOWorldScriptMembers::ReportError(world, "Missing asset", "<kuid:1:2>");
            if (made->Entries().size() != 1 || made->Entries().front()->count != 2)
                failures.push_back("not one entry counted twice");
            GSOWorldScriptMembers::UninstallExceptionLog(world, context);
            if (context.exceptionHandler)
                failures.push_back("still the handler");
            done->set_value();
        }));
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
}
