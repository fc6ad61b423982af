/*
 * Runs short script methods that pass arguments to native functions, then checks what the natives
 * recorded or which error the script log holds. Run clears the log but not the records, so a test
 * that runs several methods clears Reads() itself. The calling object is bound to the fixture's
 * context and is deleted in TearDown, before that context is destroyed.
 */
#include "GameScriptFixture.h"

#include <cmath>

using namespace gametest;

namespace {

class NativeArgsTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Reads().clear();
        cls = GameClass("Caller");
        ASSERT_NE(cls, nullptr);
        caller = new GSRuntime::GSObject();
        ASSERT_TRUE(caller->SetScriptClass(cls, &context));
    }
    void TearDown() override
    {
        delete caller;
        GameScriptTest::TearDown();
    }
    void Run(const char* method)
    {
        ScriptLog().clear();
        // For "Both" the signature is "$void@Caller::Both()". The call's result is ignored,
        // because the tests judge a run by the log and the records.
        GSCallScriptFunction(cls, caller->Header(), &context, (std::string("$void@Caller::") + method + "()").c_str());
    }
    size_t Logged(const std::string& text) const
    {
        size_t n = 0;
        // Counts lines, not occurrences: a line adds 0 or 1 however often it holds the text.
        for (const std::string& line : ScriptLog())
            n += line.find(text) != std::string::npos;
        return n;
    }

    HolvarScriptContext context;
    GSRuntime::GSClass* cls = nullptr;
    GSRuntime::GSObject* caller = nullptr;
};

TEST_F(NativeArgsTest, RefusedArgumentsEndTheThreadWithTheParameterNamed)
{
    struct Case
    {
        const char* method;
        const char* read;    // the native's record, or null when it refused
        const char* message; // the exception text, or null
    };
    const Case cases[] = {
        {"Both", "[x][yz]", nullptr},
        {"NullSecond", nullptr, "null string at parameter 2"},
        {"EmptyFirst", nullptr, "empty string at parameter 1"},
        // allowNull: a missing or empty string reads as "".
        {"Loose", "[][]", nullptr},
        {"NotOrientation", nullptr, "null object at parameter 1"},
        {"PlainObject", nullptr, "incorrect parameter type at parameter 1"},
        {"NullObject", nullptr, "null object at parameter 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Reads().clear();
        Run(c.method);
        // A refused call must leave no record at all, so a null read expects an empty list.
        EXPECT_EQ(Reads(), c.read ? std::vector<std::string>{c.read} : std::vector<std::string>{});
        if (c.message)
            EXPECT_EQ(Logged(c.message), 1u);
        else
            EXPECT_EQ(Logged("at parameter"), 0u);
    }
}

TEST_F(NativeArgsTest, AnyThreeMemberObjectIsAnOrientation)
{
    Run("Orientation");
    Zel::Quaternion expected;
    expected.FromEuler(0.0f, 0.0f, 1.5f);
    char text[64];
    std::snprintf(text, sizeof text, "q %.3f %.3f %.3f %.3f", expected.x, expected.y, expected.z, expected.w);
    ASSERT_EQ(Reads(), (std::vector<std::string>{text}));
    // A turn of 1.5 radians about z gives z = sin(0.75), about 0.68, so the match above cannot
    // come from an identity rotation.
    EXPECT_GT(std::fabs(expected.z), 0.5f);
}

TEST_F(NativeArgsTest, ANewOrientationReadsBackAsTheSameRotation)
{
    // The class setting is static and outlives the fixture, so the test starts from null and puts
    // null back at the end.
    GSNativeArgs::SetOrientationClass(nullptr);
    Zel::Quaternion rotation;
    rotation.FromEuler(0.25f, -0.5f, 1.0f);
    EXPECT_EQ(GSNewOrientation(&context, rotation), nullptr);
    GSNativeArgs::SetOrientationClass(GameClass("Pair"));
    EXPECT_EQ(GSNewOrientation(&context, rotation), nullptr); // not three members
    GSNativeArgs::SetOrientationClass(GameClass("Angles"));
    // The script passes what the native made straight to the reader.
    Run("RoundTrip");
    // The expected text comes from the angles set above, so RoundTrip has to make that same
    // rotation; three decimals leave room for small rounding differences.
    char text[64];
    std::snprintf(text, sizeof text, "q %.3f %.3f %.3f %.3f", rotation.x, rotation.y, rotation.z, rotation.w);
    EXPECT_EQ(Reads(), (std::vector<std::string>{text}));
    GSNativeArgs::SetOrientationClass(nullptr);
}

} // namespace
