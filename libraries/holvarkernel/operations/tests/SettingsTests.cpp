/*
 * Writes settings through the global asset index and checks three effects: the dirty flag that
 * asks for a database write, the permissions of the saved file, and the change hook together with
 * the log. The first and third tests share AssetIndex::Global(), so they reset it before and after
 * use, while the second works on an index of its own.
 */
#include "index/AssetIndex.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

// The user settings as the asset API reads and writes them: only a real
// change marks the database for writing, and the file that stores them
// (account data included) is readable by the user alone.
TEST(UserSettings, OnlyARealChangeMarksTheDatabase)
{
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    // Clears the flags that the reset and the empty settings may have raised, so they cannot be
    // taken for the effect of a write.
    index.TakeDirtyFlags();

    struct Case
    {
        const char* name;
        bool (*write)();
        bool marks;
    };
    // The rows run in order on one store, so each expectation depends on the rows before it. "same
    // bool" marks because detail goes from 4 to true. It then writes the int 1, and "bool again"
    // still marks nothing, so a stored 1 and true count as equal. An empty text or a null KUID
    // written where no setting exists succeeds without marking.
    const Case cases[] = {
        {"new int", [] { return KOBSetSettingInt("render", "detail", 3); }, true},
        {"same int", [] { return KOBSetSettingInt("render", "detail", 3); }, false},
        {"other int", [] { return KOBSetSettingInt("render", "detail", 4); }, true},
        {"same bool", [] { return KOBSetSettingBool("render", "detail", true) && KOBSetSettingInt("render", "detail", 1); }, true},
        {"bool again", [] { return KOBSetSettingBool("render", "detail", true); }, false},
        {"empty text over missing", [] { return KOBSetSettingString("ui", "name", Zel::PString("")); }, false},
        {"text", [] { return KOBSetSettingString("ui", "name", Zel::PString("abc")); }, true},
        {"same text", [] { return KOBSetSettingString("ui", "name", Zel::PString("abc")); }, false},
        {"null KUID over missing", [] { return KOBSetSettingKUID("ui", "kuid", KUID::Null()); }, false},
        {"KUID", [] { return KOBSetSettingKUID("ui", "kuid", KUID(1, 2, 3)); }, true},
        {"same KUID", [] { return KOBSetSettingKUID("ui", "kuid", KUID(1, 2, 3)); }, false},
    };
    for (const Case& c : cases) {
        index.TakeDirtyFlags();
        EXPECT_TRUE(c.write()) << c.name;
        EXPECT_EQ((index.GetDirtyFlags() & AssetIndex::kDirtySettings) != 0, c.marks) << c.name;
    }
    index.TakeDirtyFlags();
    // Deleting an absent section reports false and must leave the settings flag down.
    EXPECT_FALSE(KOBDeleteSettingsSection("no-such-section"));
    EXPECT_EQ(index.GetDirtyFlags() & AssetIndex::kDirtySettings, 0u);
    index.Reset();
}

TEST(UserSettings, TheDatabaseFileHoldingAccountDataIsPrivate)
{
    vosktest::TempFolder temp("vosk-settings");
    AssetIndex index;
    index.StartEmptySettings();
    index.SetSettingString("internet", "username", Zel::PString("someone"));
    index.SetSettingString("internet", "password", Zel::PString("s3cret-value"));
    const std::string path = temp / "assets.hdx";
    ASSERT_TRUE(index.WriteDatabaseFile(CXString(path.c_str())));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 0777 keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

namespace {

std::vector<std::string> g_changed;
void Changed(const char* section)
{
    g_changed.emplace_back(section);
}

} // namespace

TEST(UserSettings, ChangesAreAnnouncedBySectionAndTheAccountValuesNeverLogged)
{
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    g_changed.clear();
    // The hook is a plain function pointer and can carry no state, which is why the names go to
    // g_changed. The earlier hook is put back before the checks.
    AssetIndex::SettingsChangeHook previous = AssetIndex::SetSettingsChangeHook(&Changed);
    LogCapture capture;
    KOBSetSettingString("internet", "username", Zel::PString("someone"));
    KOBSetSettingString("internet", "password", Zel::PString("s3cret-value"));
    KOBSetSettingString("internet", "password", Zel::PString("s3cret-value"));
    KOBSetSettingInt("developer", "max_backup_folders", 4);
    KOBSetSettingInt("developer", "max_backup_folders", 4);
    AssetIndex::SetSettingsChangeHook(previous);
    // Five writes give three announcements, because the repeated password and the repeated int
    // change nothing.
    EXPECT_EQ(g_changed, (std::vector<std::string>{"internet", "internet", "developer"}));
    for (const LogCapture::Line& line : capture.Take())
        EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    // Keeping the password out of the log must not alter what is stored.
    EXPECT_STREQ(KOBGetSettingString("internet", "password").TextOrEmpty(), "s3cret-value");
    index.Reset();
}
