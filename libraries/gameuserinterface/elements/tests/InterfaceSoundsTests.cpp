/*
 * Checks how InterfaceSounds reads its text configuration and picks a sound for an event and a
 * context. The fixture writes a configuration into a temporary folder, opens it through an asset
 * accessor and plays events against a manager whose sounds only record what was done to them.
 * Samples carry their path, so a test can tell by name which line of the configuration was chosen.
 */
#include "sounds/InterfaceSounds.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sounds that record what was done to them.
struct RecordedSound : UISound
{
    std::string sample;
    bool looping = false;
    // Stays at -1 until SetFadeIn is called, so a fade of 0 can be told from none.
    int32_t fade = -1;
    bool played = false;
    // Defined further down because it needs the complete NamedSample type.
    void SetSample(const std::shared_ptr<UISoundSample>& s) override;
    void SetLooping(bool on) override { looping = on; }
    void SetFadeIn(int32_t ms) override { fade = ms; }
    void Play() override { played = true; }
};

struct NamedSample : UISoundSample
{
    explicit NamedSample(std::string p) : path(std::move(p)) {}
    std::string path;
};

void RecordedSound::SetSample(const std::shared_ptr<UISoundSample>& s)
{
    // The cast holds because RecordingSounds makes every sample here as a NamedSample. A null
    // sample is recorded as an empty path.
    sample = s ? static_cast<NamedSample*>(s.get())->path : "";
}

class RecordingSounds : public UISoundManager, public UISoundOwner
{
public:
    std::shared_ptr<UISound> CreateSound(bool, const char*, int32_t) override
    {
        // Lets a test act out a manager that cannot supply a sound.
        if (refuse)
            return nullptr;
        auto sound = std::make_shared<RecordedSound>();
        made.push_back(sound);
        return sound;
    }
    std::shared_ptr<UISoundSample> GetSample(HolvarAssetAccessor*, const CXString& path) override
    {
        return std::make_shared<NamedSample>(std::string(path.Text()));
    }
    UISoundManager* GetSoundManager() override { return this; }

    std::vector<std::shared_ptr<RecordedSound>> made;
    bool refuse = false;
};

class SoundsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "ui");
        accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    }
    // Replaces the whole file on each call and closes it before returning.
    void Write(const std::string& text) { std::ofstream(folder / "ui/sounds.txt") << text; }
    // Plays one event and returns the path of the sample used, or a marker text when Play gives
    // back null.
    std::string Played(const char* event, const char* context)
    {
        auto sound = sounds.Play(Zel::PString(event), Zel::PString(context), false, false, 500);
        if (!sound)
            return "(none)";
        return static_cast<RecordedSound*>(sound.get())->sample;
    }

    // Destruction runs from the last member to the first, so the sounds go before the manager and
    // accessor they were opened with.
    vosktest::TempFolder folder{"vosk-ui-sounds"};
    CXAutoReference<HolvarAssetAccessor> accessor;
    RecordingSounds manager;
    InterfaceSounds sounds;
};

TEST_F(SoundsFixture, FirstMatchingLinePlays)
{
    // Both mouseenter lines fit butn, and the earlier one wins; edit falls through to the star.
    // The first line ends in CR LF, and the CR must not end up in the file name. Sample paths are
    // taken relative to the configuration's folder, hence the ui/ in the results.
    Write("butn mouseenter a.wav\r\n* mouseenter b.wav\n* mousedown click.wav\n");
    sounds.OpenConfig(&manager, accessor.Get(), CXString("ui/sounds.txt"));
    ASSERT_EQ(sounds.GetEntries().size(), 3u);
    struct Case
    {
        const char* event;
        const char* context;
        const char* sample;
    };
    const Case cases[] = {
        {"mouseenter", "butn", "ui/a.wav"},
        {"mouseenter", "edit", "ui/b.wav"},
        {"mousedown", "butn", "ui/click.wav"},
        {"mousedown", "lever", "ui/click.wav"},
        {"mouseleave", "butn", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Played(c.event, c.context), c.sample) << c.event << " " << c.context;
    // The code holds the four letters as bytes, first letter highest, so it picks the same line as
    // the text butn.
    auto sound = sounds.PlayByCode(Zel::PString("mouseenter"), 0x6275746E /* butn */, true, true, 250);
    ASSERT_TRUE(sound);
    auto* recorded = static_cast<RecordedSound*>(sound.get());
    EXPECT_EQ(recorded->sample, "ui/a.wav");
    EXPECT_TRUE(recorded->looping);
    EXPECT_EQ(recorded->fade, 250);
    EXPECT_TRUE(recorded->played);
}

TEST_F(SoundsFixture, MalformedLinesAreLoggedAndSkipped)
{
    // A line needs exactly three fields parted by single spaces. The first has two, the second
    // four, the third an empty field from its double space, and the fourth is blank, so only the
    // mouseup line becomes an entry.
    Write("* mousedown\n* mousedown a.wav extra\n*  mousedown a.wav\n\n* mouseup up.wav\n");
    LogCapture log;
    sounds.OpenConfig(&manager, accessor.Get(), CXString("ui/sounds.txt"));
    ASSERT_EQ(sounds.GetEntries().size(), 1u);
    const auto lines = log.Take();
    std::vector<std::string> bad;
    // Keeps only the complaints about lines, so other log output does not affect the comparison.
    for (const auto& line : lines)
        if (line.text.find("bad command") != std::string::npos)
            bad.push_back(line.text);
    EXPECT_EQ(bad, (std::vector<std::string>{"InterfaceSounds::OpenConfig(* mousedown)> bad command",
                                             "InterfaceSounds::OpenConfig(* mousedown a.wav extra)> bad command",
                                             "InterfaceSounds::OpenConfig(*  mousedown a.wav)> bad command",
                                             "InterfaceSounds::OpenConfig()> bad command"}));
}

TEST_F(SoundsFixture, ConfigurationsAccumulateAndClearEmpties)
{
    Write("* * first.wav\n");
    sounds.OpenConfig(&manager, accessor.Get(), CXString("ui/sounds.txt"));
    // Opening adds to the existing entries, even for the same file, so one line read twice counts
    // as two.
    sounds.OpenConfig(&manager, accessor.Get(), CXString("ui/sounds.txt"));
    EXPECT_EQ(sounds.GetEntries().size(), 2u);
    EXPECT_EQ(Played("anything", "anywhere"), "ui/first.wav");
    // A file that cannot be found leaves the earlier entries in place.
    sounds.OpenConfig(&manager, accessor.Get(), CXString("ui/missing.txt"));
    EXPECT_EQ(sounds.GetEntries().size(), 2u);
    manager.refuse = true;
    EXPECT_EQ(Played("anything", "anywhere"), "(none)");
    sounds.Clear();
    // The manager supplies sounds again, so the second empty result can come only from the cleared
    // entries.
    manager.refuse = false;
    EXPECT_EQ(Played("anything", "anywhere"), "(none)");
}

} // namespace
