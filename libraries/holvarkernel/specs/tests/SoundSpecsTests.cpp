/*
 * Builds sound specs straight from configuration text and checks the fields they read, for engine
 * sounds, horns and sound sets. The fixture's helper makes each spec under a KUID of its own, so
 * specs in one test do not replace each other. An accessor is passed only where the spec needs one
 * to read its entries.
 */
#include "SpecsTestSupport.h"
#include "kinds/SoundSpecs.h"
#include "storage/HolvarAssetAccessorFolder.h"

namespace {

class SoundSpecs : public specstest::SpecsFixture
{
protected:
    SpecReference Made(const std::string& config, HolvarAssetAccessor* accessor = nullptr)
    {
        // Counting up before use gives 402:1, 402:2 and so on.
        return manager->CreateSpec(KUID(402, ++m_next, 0), accessor, Config(config));
    }
    int32_t m_next = 0;
};

} // namespace

// The first spec sets nothing but its build and so shows the defaults; the second sets most fields
// and shows that they are read.
TEST_F(SoundSpecs, EngineSoundsReadTheirSettingsWithBuildDefaults)
{
    SpecReference old = Made("kind \"enginesound\"\nholvar-build 2.7\n");
    ASSERT_TRUE(old.As<EngineSoundSpec>());
    const EngineSoundSpec& a = *old.As<EngineSoundSpec>();
    // Neither configuration gives this value, so it depends on the build: 1 at 2.7 and 2 at 2.8.
    EXPECT_EQ(a.powerStrokes, 1);
    EXPECT_EQ(a.cylinders, 2);
    EXPECT_EQ(a.slowSounds, 4);
    EXPECT_TRUE(a.isRamping);
    EXPECT_FALSE(a.isFading);
    EXPECT_FLOAT_EQ(a.rampDuration, 1.5f);
    EXPECT_TRUE(a.rampUpDurations.empty());
    SpecReference newer = Made("kind \"enginesound\"\nholvar-build 2.8\nstyle 1\nisramping 0\nspeedup 1.25\n"
                               "engine-sound-ramp-duration 2\nengine-sound-ramp-up-durations 1,2,3\n"
                               "engine-sound-ramp-down-durations 4\nnumber-cylinders 3\n");
    const EngineSoundSpec& b = *newer.As<EngineSoundSpec>();
    EXPECT_EQ(b.powerStrokes, 2);
    EXPECT_EQ(b.style, 1);
    EXPECT_FALSE(b.isRamping);
    EXPECT_FLOAT_EQ(b.speedUp, 1.25f);
    EXPECT_FLOAT_EQ(b.rampDuration, 2.0f);
    // The list is split at its commas, and a single number, as in the ramp-down setting, gives a
    // list of one.
    EXPECT_EQ(b.rampUpDurations, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b.rampDownDurations, (std::vector<float>{4}));
    EXPECT_EQ(b.cylinders, 3);
}

// The two flags are never both set: with "three-part" and "two-part" given together, only the
// first counts. With neither, both stay false.
TEST_F(SoundSpecs, HornsAreThreePartBeforeTwoPart)
{
    struct Case
    {
        const char* config;
        bool three;
        bool two;
    };
    for (const Case& c : {Case{"", false, false}, Case{"two-part 1\n", false, true}, Case{"three-part 1\n", true, false},
                          Case{"three-part 1\ntwo-part 1\n", true, false}}) {
        SpecReference horn = Made(std::string("kind \"hornsound\"\n") + c.config);
        ASSERT_TRUE(horn.As<HornSoundSpec>()) << c.config;
        EXPECT_EQ(horn.As<HornSoundSpec>()->threePart, c.three) << c.config;
        EXPECT_EQ(horn.As<HornSoundSpec>()->twoPart, c.two) << c.config;
    }
}

// Entries keep the order of the configuration, so "birds" is the first. The sound files themselves
// are not written here, and the entries hold only their names.
TEST_F(SoundSpecs, ASoundSetHoldsItsScript)
{
    const CXAutoReference<HolvarAssetAccessor> accessor =
        HolvarAssetAccessorFolder::Make(CXString(User().c_str()), CXString());
    SpecReference set = Made("kind \"soundset\"\nholvar-build 3.5\nsoundscript\n{\n"
                             "  birds\n  {\n    value-range 0,1\n    repeat-delay 5,20\n"
                             "    sound\n    {\n      0 \"birds.wav\"\n    }\n  }\n"
                             "  wind\n  {\n    sound\n    {\n      0 \"wind.wav\"\n    }\n  }\n}\n",
                             accessor.Get());
    ASSERT_TRUE(set.As<SoundSetSpec>());
    // This reference is valid only as long as "set" holds the spec.
    const SoundSetSpec& spec = *set.As<SoundSetSpec>();
    ASSERT_EQ(spec.GetEntries().size(), 2u);
    EXPECT_STREQ(spec.GetEntries()[0].sounds[0].Text(), "birds.wav");
    // The pair "5,20" is a range, and its second number is the upper limit.
    EXPECT_EQ(spec.GetEntries()[0].repeatDelayMax, 20.0f);
    EXPECT_EQ(spec.GetOwner(), set.Get());
    EXPECT_EQ(spec.GetScriptAccessor(), accessor.Get());
    EXPECT_TRUE(spec.GetFolder().empty());
    // Without an accessor the script reads nothing.
    SpecReference bare = Made("kind \"soundset\"\nsoundscript\n{\n  a\n  {\n    sound\n    {\n      0 \"x.wav\"\n"
                              "    }\n  }\n}\n");
    EXPECT_TRUE(bare.As<SoundSetSpec>()->GetEntries().empty());
}
