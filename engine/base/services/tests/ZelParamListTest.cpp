/*
 * Checks how switch text becomes a list of named settings and how those settings are read back.
 * Parse adds or changes entries in order, and the getters convert an entry's text on request,
 * telling through their return value whether the entry exists. Reading a value item by item needs
 * SetItemDelimiters first, since that call sets up the cursor NextItem moves. The last test runs
 * the same parsing through EngineApp, where the built-in settings come first and the application's
 * own text is applied on top.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/ZelEngineApp.h"
#include "system/ZelParamList.h"
#include "system/ZelProcessorInfo.h"

namespace {

// Follows the next links from the first entry, so the result also shows the order in which entries
// were added.
std::vector<std::string> Names(const Zel::ParamList& list)
{
    std::vector<std::string> names;
    for (const Zel::ParamEntry* e = list.GetFirst(); e; e = e->next)
        names.emplace_back(e->name.Text());
    return names;
}

// The "<absent>" text keeps a missing entry apart from one whose value is empty.
std::string Value(const Zel::ParamList& list, const char* name)
{
    const Zel::ParamEntry* e = list.Find(name);
    return e ? e->value.Text() : "<absent>";
}

TEST(ZelParamList, BuiltInSettingsGiveTheirEntriesAndDefaults)
{
    Zel::ParamList list;
    list.Parse(Zel::ParamList::DefaultSettingsText());
    const std::vector<std::string> expected = {
        "inputkeyboard", "inputmouse", "inputjoystick",     "input",        "render", "network",     "sound",   "movie",
        "showrenderapi", "showfps",    "disable3dfxsplash", "aallocignore", "log",    "stencilbits", "logflush"};
    // Names are stored in lower case, whatever the case in the settings text. The lookups below
    // use mixed case and still find them.
    EXPECT_EQ(Names(list), expected);
    EXPECT_EQ(list.GetCount(), 15);

    EXPECT_EQ(Value(list, "Render"), "OpenGL,DirectX");
    EXPECT_EQ(Value(list, "InputJoystick"), "Default,DirectX,Win32");
    EXPECT_EQ(Value(list, "ShowFPS"), "");
    EXPECT_EQ(Value(list, "LogFlush"), "-");
    EXPECT_EQ(Value(list, "aAllocIgnore"), "FastDynamicArray;FastDynamicArrayObj;Str;Bitmap;HashTable");
    EXPECT_EQ(Value(list, "LOG"), "File:Err");
    EXPECT_TRUE(list.Find("ShowFPS")->value.IsSharedEmpty());

    int32_t stencil = 0;
    EXPECT_TRUE(list.GetInt("StencilBits", stencil, 0));
    EXPECT_EQ(stencil, 8);
    // Starts as true, with true as the default, so only the stored "-" can make it false.
    bool flush = true;
    EXPECT_TRUE(list.GetBool("LogFlush", flush, true));
    EXPECT_FALSE(flush);
    bool fps = false;
    EXPECT_TRUE(list.GetBool("ShowFPS", fps, false)); // a bare switch turns on what is off by default
    EXPECT_TRUE(fps);

    int32_t mask = 7;
    // A missing entry gives false but still writes the default, so mask goes from 7 to 0.
    EXPECT_FALSE(list.GetInt("AffinityMask", mask, 0));
    EXPECT_EQ(mask, 0);
    EXPECT_FALSE(list.Has("AffinityMask"));
    EXPECT_TRUE(list.Has("disable3DFXsplash"));
}

TEST(ZelParamList, PlusAppendsAndMinusReplaces)
{
    Zel::ParamList list;
    list.Parse(Zel::ParamList::DefaultSettingsText());
    list.Parse("+Log=Render:Diag,Net:Prog");
    // The appended text is joined to the old value with a comma.
    EXPECT_EQ(Value(list, "log"), "File:Err,Render:Diag,Net:Prog");
    list.Parse("-Log=Sound:Warn");
    EXPECT_EQ(Value(list, "log"), "Sound:Warn");
    list.Parse("/Log=Other");
    EXPECT_EQ(Value(list, "log"), "Other");
    list.Parse("-Log");
    // A bare switch empties the value but keeps the entry, which is why the count below is still
    // 15.
    EXPECT_EQ(Value(list, "log"), "");
    list.Parse("+Log=First");
    EXPECT_EQ(Value(list, "log"), "First"); // nothing to append to
    EXPECT_EQ(list.GetCount(), 15);
}

TEST(ZelParamList, SwitchSyntax)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
    };
    // A value runs until a + or - that follows a space, so "a-b+c" stays whole while "  +Next"
    // ends it. Spaces around the value are dropped. Quotes of either kind keep such signs inside
    // the value, and an unclosed quote takes the rest of the text. Without an equals sign,
    // "-Name+" gives the value "+".
    const Case cases[] = {
        {"-Name=a value with spaces  +Next", "name", "a value with spaces"},
        {"-Name = spaced", "name", "spaced"},
        {"-Name=\"quoted +plus -minus\" -Next", "name", "quoted +plus -minus"},
        {"-Name='single' -Next", "name", "single"},
        {"-Name=\"unterminated +rest -of it", "name", "unterminated +rest -of it"},
        {"-Name=a-b+c", "name", "a-b+c"},
        {"-Name+", "name", "+"},
        {"-Name +Next", "name", ""},
        {"Bare", "bare", ""},
        {"-Name=x;y;z", "name", "x;y;z"},
        {"-Name=1 C", "name", "1 C"},
        {"-Name=trailing   ", "name", "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Zel::ParamList list;
        list.Parse(c.text);
        EXPECT_EQ(Value(list, c.name), c.value);
    }

    Zel::ParamList list;
    // Text with no name before the equals sign makes no entry. The bare C belongs to the value of
    // B, "1 C", so the third entry comes from -C.
    list.Parse("=dropped -A +B=1 C -C");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    // Null text adds nothing and leaves the earlier entries in place.
    list.ParseText(nullptr);
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(ZelParamList, BooleanRule)
{
    struct Case
    {
        const char* value;
        bool defaultValue;
        bool expected;
    };
    // A leading minus means off and a plus means on; the words are matched without regard to case.
    // An empty value gives the opposite of the default, and an unknown word gives the default
    // itself, which is why both appear with true and with false.
    const Case cases[] = {
        {"-", true, false}, {"-x", true, false},    {"false", true, false}, {"OFF", true, false}, {"0", true, false},
        {"+", false, true}, {"TRUE", false, true},  {"on", false, true},    {"1", false, true},   {"", false, true},
        {"", true, false},  {"maybe", true, false}, {"maybe", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Zel::ParamList list;
        list.Set("Flag", c.value);
        // Starting from the wrong answer makes a getter that writes nothing fail.
        bool out = !c.expected;
        EXPECT_TRUE(list.GetBool("flag", out, c.defaultValue));
        EXPECT_EQ(out, c.expected);
    }
    Zel::ParamList empty;
    bool out = false;
    // With no entry the result is false, yet the default is still stored in out.
    EXPECT_FALSE(empty.GetBool("flag", out, true));
    EXPECT_TRUE(out);
}

TEST(ZelParamList, TypedGetters)
{
    Zel::ParamList list;
    list.Parse("-FrameRate=60 -lockFPS=29.97 -Word=abc -Empty");
    float fps = 0;
    EXPECT_TRUE(list.GetFloat("lockfps", fps, 1.0f));
    EXPECT_FLOAT_EQ(fps, 29.97f);
    int32_t n = -1;
    // The entry exists, so the call succeeds and the default of 5 is not used, even though the
    // text holds no number.
    EXPECT_TRUE(list.GetInt("word", n, 5));
    EXPECT_EQ(n, 0); // not a number
    EXPECT_TRUE(list.GetInt("empty", n, 5));
    EXPECT_EQ(n, 0);

    Zel::String s("keep");
    // GetString leaves its output alone when the entry is missing, whereas GetStringOr below
    // writes the fallback and still returns false.
    EXPECT_FALSE(list.GetString("missing", s));
    EXPECT_STREQ(s.Text(), "keep");
    EXPECT_TRUE(list.GetString("Word", s));
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_FALSE(list.GetStringOr("missing", s, Zel::String("fallback")));
    EXPECT_STREQ(s.Text(), "fallback");
    EXPECT_TRUE(list.GetStringOr("framerate", s, Zel::String("fallback")));
    EXPECT_STREQ(s.Text(), "60");
}

TEST(ZelParamList, ItemsAreReadOneByOne)
{
    Zel::ParamList list;
    // Spaces around items and the empty item between the two commas should vanish. The colons
    // stay, because the comma is the only delimiter set.
    list.Parse("-Log=File:Err , Render:Diag:mono=off,,  Net:Prog  ");
    Zel::String item;
    EXPECT_FALSE(list.NextItem("log", item)); // no cursor yet
    EXPECT_FALSE(list.SetItemDelimiters("missing", ","));
    ASSERT_TRUE(list.SetItemDelimiters("log", ","));
    std::vector<std::string> items;
    while (list.NextItem("log", item))
        items.emplace_back(item.Text());
    EXPECT_EQ(items, (std::vector<std::string>{"File:Err", "Render:Diag:mono=off", "Net:Prog"}));
    EXPECT_FALSE(list.NextItem("log", item));

    // A new value ends an iteration over the old one.
    ASSERT_TRUE(list.SetItemDelimiters("log", ","));
    ASSERT_TRUE(list.NextItem("log", item));
    // The cursor belongs to the old text, so setting a value drops it and a new iteration needs
    // SetItemDelimiters again.
    list.Set("log", "Other");
    EXPECT_FALSE(list.NextItem("log", item));
}

TEST(ZelParamList, SetFindsOrAppends)
{
    Zel::ParamList list;
    list.Parse(Zel::ParamList::DefaultSettingsText());
    list.Set("ThreadMode", "multi");
    list.Set("RENDER", "OpenGL");
    // ThreadMode is new and makes 16; RENDER matches the existing entry and only changes its
    // value.
    EXPECT_EQ(list.GetCount(), 16);
    EXPECT_EQ(Names(list).back(), "threadmode");
    EXPECT_EQ(Value(list, "threadmode"), "multi");
    EXPECT_EQ(Value(list, "render"), "OpenGL");
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
}

TEST(ZelEngineApp, StartLoadsTheBuiltInThenTheApplicationSettings)
{
    // Read before the application starts, so that the check after it can tell whether Start
    // changed the process.
    const uint32_t affinity = Zel::GetProcessAffinityMask();
    {
        // The inner block ends the application's life, after which GetCurrent must be null again.
        Zel::EngineApp app("RovAzidEvi", "+Log=Render:Diag -ShowFPS=off");
        EXPECT_EQ(Zel::EngineApp::GetCurrent(), &app);
        ASSERT_TRUE(app.Start());
        Zel::ParamList& settings = app.GetSettings();
        EXPECT_EQ(Value(settings, "log"), "File:Err,Render:Diag");
        // Both the variable and the default are true, so false can come only from the parsed
        // "off".
        bool fps = true;
        EXPECT_TRUE(settings.GetBool("showfps", fps, true));
        EXPECT_FALSE(fps);
        EXPECT_STREQ(app.GetName().Text(), "RovAzidEvi");
        EXPECT_EQ(app.GetState(), 0);
    }
    EXPECT_EQ(Zel::EngineApp::GetCurrent(), nullptr);
    EXPECT_EQ(Zel::GetProcessAffinityMask(), affinity); // no AffinityMask: unchanged

    // Null application settings are accepted and leave just the 15 built-in entries.
    Zel::EngineApp bare("RovAzidEvi", nullptr);
    EXPECT_TRUE(bare.Start());
    EXPECT_EQ(bare.GetSettings().GetCount(), 15);
}

} // namespace
