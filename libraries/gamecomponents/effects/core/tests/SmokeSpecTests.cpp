/*
 * Checks how the tags of a smoke effect become an emitter spec: its defaults, its vectors and
 * colours, its modes and its keyframes. Each test passes tag text to Read, which wraps it in a
 * container through Smoke, runs Init on a new spec and keeps the result beside that spec. The
 * tests then compare single fields, or only the result where the tags break a rule. No state is
 * shared between tests, so each tag string must carry its own attachment, without which Init
 * fails.
 */
#include "particles/PFXEmitterSpec.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A smoke effect container from the text of a config.txt "smoke0" child.
TagContainer Smoke(const std::string& tags)
{
    // The closing brace is appended straight after the tags, so each tag string ends its last line
    // with a newline.
    const std::string text = "smoke0\n{\n" + tags + "}\n";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Rewinds the stream so that loading starts at the first byte written.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config.GetSoup(TagContainer::MakeTagName("smoke0"));
}

struct Parsed
{
    bool ok = false;
    PFXEmitterSmokeSpec spec;
};

// The spec lives on the heap and is never copied. A reference into it holds only while the
// returned pointer does, so the tests keep that pointer or read the field within the same
// expression.
std::unique_ptr<Parsed> Read(const std::string& tags)
{
    auto p = std::make_unique<Parsed>();
    p->ok = p->spec.Init(Smoke(tags), SpecReference());
    return p;
}

} // namespace

TEST(SmokeSpec, OnlyAnAttachmentGivesOneWhiteKeyframe)
{
    auto p = Read("attachment \"a.chimney\"\n");
    ASSERT_TRUE(p->ok);
    const PFXEmitterSmokeSpec& s = p->spec;
    EXPECT_STREQ(s.attachment.Text(), "a.chimney");
    EXPECT_EQ(s.texture, PFXEmitterSmokeSpec::DefaultTexture());
    EXPECT_EQ(s.mode, PFXEmitterSmokeSpec::kTime);
    EXPECT_STREQ(s.modeText.Text(), "time");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.faceMode, 0x101u);
    ASSERT_EQ(s.keyframes.size(), 1u);
    const PFXSmokeKeyframe& k = s.keyframes[0];
    EXPECT_EQ(k.start, 0.0f);
    EXPECT_EQ(k.rate, 4.0f);
    EXPECT_EQ(k.velocity, 1.0f);
    EXPECT_EQ(k.lifetime, 3.0f);
    EXPECT_EQ(k.minSize, 0.0f);
    EXPECT_EQ(k.maxSize, 3.0f);
    EXPECT_EQ(k.period, -1.0f);
    EXPECT_EQ(k.colour[3], 1.0f);
    EXPECT_EQ(k.endColour[3], 0.0f);
    EXPECT_EQ(s.direction[2], 0.0f) << "no direction tag: none";
    EXPECT_FALSE(Read("maxrate 3\n")->ok) << "no attachment";
}

TEST(SmokeSpec, ColoursDirectionsAccelerationsAndCones)
{
    auto p = Read("attachment \"a\"\ncolor 255,128,0\nendcolor 10,20,30\ndirection 0,3,4\naccel 3,4,-2\n"
                  "conesize 0.5\ninherit-velocity -2\nfaces \"motion\"\n");
    ASSERT_TRUE(p->ok);
    const PFXEmitterSmokeSpec& s = p->spec;
    EXPECT_FLOAT_EQ(s.colour[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.colour[3], 1.0f);
    EXPECT_FLOAT_EQ(s.endColour[2], 30.0f / 255.0f);
    EXPECT_EQ(s.endColour[3], 0.0f) << "three values: alpha 0";
    // The direction is scaled to length 1: 0,3,4 has length 5, giving 0.6 and 0.8.
    EXPECT_FLOAT_EQ(s.direction[1], 0.6f);
    EXPECT_FLOAT_EQ(s.direction[2], 0.8f);
    // With three values the last is the vertical part and the first two combine into a horizontal
    // length: the root of 9 + 16 is 5.
    EXPECT_FLOAT_EQ(s.accelVertical, -2.0f);
    EXPECT_FLOAT_EQ(s.accelHorizontal, 5.0f);
    // A single cone size fills the first two entries and leaves the third at its default.
    EXPECT_FLOAT_EQ(s.cone[0], 0.5f);
    EXPECT_FLOAT_EQ(s.cone[1], 0.5f);
    EXPECT_FLOAT_EQ(s.cone[2], 1.0f) << "unchanged";
    // A negative factor is raised to 0.
    EXPECT_EQ(s.inheritVelocity, 0.0f);
    EXPECT_EQ(s.faceMode, 0x102u);
    struct Case
    {
        const char* tags;
        float vertical;
        float horizontal;
    };
    // One value is vertical only. With two, the second is the horizontal part and loses its sign,
    // so -2 gives 2.
    for (const Case& c : {Case{"accel -3\n", -3, 0}, Case{"accel 1,-2\n", 1, 2}}) {
        auto q = Read(std::string("attachment \"a\"\n") + c.tags);
        EXPECT_FLOAT_EQ(q->spec.accelVertical, c.vertical) << c.tags;
        EXPECT_FLOAT_EQ(q->spec.accelHorizontal, c.horizontal) << c.tags;
    }
    EXPECT_EQ(Read("attachment \"a\"\ndirection 0,0.05,0\n")->spec.direction[1], 0.0f) << "too short";
    EXPECT_EQ(Read("attachment \"a\"\nfaces \"down\"\n")->spec.faceMode, 0x104u);
}

TEST(SmokeSpec, ModesReadTheirTags)
{
    struct Case
    {
        const char* mode;
        int32_t number;
        float shift;
        float loop;
        bool interpolate;
    };
    // Every row reads the same shift 0.25 and loop 2, so the differences come from the mode alone.
    // "timeofday" turns them into 0.5 and 1, while "anim", "anim2" and "speed" leave the loop at
    // -1.
    const Case cases[] = {
        {"time", 0, 0.25f, 2.0f, false},   {"timeofday", 3, 0.5f, 1.0f, false}, {"anim", 1, 0.25f, -1.0f, false},
        {"anim2", 7, 0.25f, -1.0f, false}, {"speed", 2, 0.25f, -1.0f, true},    {"regulator", 5, 0.25f, 2.0f, true},
    };
    for (const Case& c : cases) {
        auto p = Read(std::string("attachment \"a\"\nmode \"") + c.mode + "\"\nshift 0.25\nloop 2\nscale 3\n");
        ASSERT_TRUE(p->ok) << c.mode;
        EXPECT_EQ(p->spec.mode, c.number) << c.mode;
        EXPECT_FLOAT_EQ(p->spec.shift, c.shift) << c.mode;
        EXPECT_FLOAT_EQ(p->spec.loop, c.loop) << c.mode;
        EXPECT_EQ(p->spec.interpolate, c.interpolate) << c.mode;
        EXPECT_FLOAT_EQ(p->spec.scale, 3.0f) << c.mode;
    }
    // In this mode the loop tags feed the puff fields instead: loop 3 is the selector and
    // loopdelay 0.25 the threshold.
    auto puffs = Read("attachment \"a\"\nmode \"anim2\"\nloop 3\nloopdelay 0.25\n");
    EXPECT_FLOAT_EQ(puffs->spec.puffSelector, 3.0f);
    EXPECT_FLOAT_EQ(puffs->spec.puffThreshold, 0.25f);
    EXPECT_STREQ(Read("attachment \"a\"\nmode \"regulator\"\n")->spec.modeText.Text(), "regulator");
}

TEST(SmokeSpec, KeyframeColumnsAndTheirRules)
{
    struct Case
    {
        const char* tags;
        bool ok;
    };
    // The start column sets the number of keyframes. Another checked column needs one entry for
    // all of them or at least one for each; surplus entries are dropped.
    const Case cases[] = {
        {"mode \"anim\"\nstart 0,0.5,1.0\n", false}, // 1.0 is not below 1 in a cycle
        {"start 0,2,1\n", false},                    // not ascending
        {"start -1,2\n", false},
        {"start 0,10\nrate 5,6,7\n", true},   // the third rate is ignored
        {"start 0,10,20\nrate 5,6\n", false}, // neither one nor three
        {"start 0,10\ncolor 1,2,3,4,5\n", false},
        {"start 0,10\nmass 1,2,3,4,5\n", true}, // interaction columns have no rule
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(std::string("attachment \"a\"\n") + c.tags)->ok, c.ok) << c.tags;

    auto p = Read("attachment \"a\"\nstart 0,10\nrate 5,6,7\nlifetime -1,0\nvelocity 2\ncolor 255,0,0,255,0,0,255,128\n");
    ASSERT_TRUE(p->ok);
    ASSERT_EQ(p->spec.keyframes.size(), 2u);
    EXPECT_EQ(p->spec.keyframes[1].start, 10.0f);
    EXPECT_EQ(p->spec.keyframes[1].rate, 6.0f);
    EXPECT_EQ(p->spec.keyframes[0].lifetime, 1.0f) << "not above 0: 1";
    EXPECT_EQ(p->spec.keyframes[1].lifetime, 1.0f);
    EXPECT_EQ(p->spec.keyframes[1].velocity, 2.0f) << "one value for every keyframe";
    // Eight colour numbers make two keyframes of four, so the second one is 0,0,255,128.
    EXPECT_FLOAT_EQ(p->spec.keyframes[1].colour[2], 1.0f);
    EXPECT_FLOAT_EQ(p->spec.keyframes[1].colour[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p->spec.keyframes[0].colour[0], 1.0f);

    // In a cyclic animation a keyframe's rate is spread over its span.
    auto anim = Read("attachment \"a\"\nmode \"anim\"\nstart 0,0.25\nrate 10,10\nperiod 0,0.5\n");
    ASSERT_TRUE(anim->ok);
    // A period of 0 does not count, so the span is 0.25 - 0 and the rate 10 / 0.25 = 40. The
    // second keyframe has a period of 0.5, giving 10 / 0.5 = 20.
    EXPECT_FLOAT_EQ(anim->spec.keyframes[0].rate, 40.0f) << "0.25 to the next start";
    EXPECT_FLOAT_EQ(anim->spec.keyframes[1].rate, 20.0f) << "its own period";
    auto speed = Read("attachment \"a\"\nmode \"speed\"\nperiod 4\n");
    EXPECT_EQ(speed->spec.keyframes[0].period, -1.0f) << "speed mode has no period";
}
