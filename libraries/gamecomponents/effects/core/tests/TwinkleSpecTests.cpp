/*
 * Checks the loading of twinkle effects from a binary file plus a tag container, and the sampling
 * of the curves they hold. Xfpt assembles the file bytes, Asset writes them into a temporary
 * folder and runs Init through an accessor on that folder, and Effect turns tag text into the
 * container. A file must be written before Init is called on its name. Each system in the file
 * yields one spec, chained through next. The refusal test starts from a layout that loads and
 * changes it in one place at a time.
 */
#include "TestSupport.h"
#include "particles/PFXEmitterTwinklesSpec.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TagContainer Effect(const std::string& tags)
{
    const std::string text = "smoke0\n{\n" + tags + "}\n";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config.GetSoup(TagContainer::MakeTagName("smoke0"));
}

// An effect file, written field by field.
class Xfpt
{
public:
    Xfpt& Tag(const char* t)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(t[i]));
        return *this;
    }
    template <typename T>
    Xfpt& Put(T v)
    {
        // Appends the value's bytes as they lie in memory, with no padding between fields. The
        // argument's type therefore sets the field's width, which is why integers are cast where
        // it matters.
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
        return *this;
    }
    // A float curve of two keys, or count keys of N values.
    Xfpt& Curve(int n, uint32_t count = 2, float first = 2.0f, float second = 4.0f)
    {
        Put(count);
        for (uint32_t k = 0; k < count; ++k) {
            // Keys are spread evenly from 0 to 1. A single key is put at 0, since count - 1 would
            // make the division 0 / 0.
            Put(count == 1 ? 0.0f : float(k) / float(count - 1));
            for (int i = 0; i < n; ++i)
                Put(k == 0 ? first : second);
        }
        return *this;
    }
    // One system; bad picks the curve count of the rate curve.
    Xfpt& System(uint32_t version, int32_t user = 123, uint32_t rateKeys = 2, uint32_t colourWord = 0x80FF0000u)
    {
        // The tag is followed by the three parts of the texture id, 123, 456 and 0 by default. The
        // order and width of everything below must match what the reader expects, as no field
        // carries a name.
        Tag("XFTS").Put(user).Put(int32_t(456)).Put(int32_t(0));
        Put(0.5f).Put(1.0f).Put(1.5f);
        Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
        Curve(3).Curve(1, rateKeys).Curve(3).Curve(1);
        Put(uint32_t(7)).Put(0.0f);
        Curve(1).Curve(1).Curve(2).Curve(1).Curve(1);
        // Two colour keys of one packed word each. In 0x80FF0000 the top byte is alpha, 128 / 255
        // or about 0.502, and the next is red, 255 / 255 = 1.
        Put(uint32_t(2)).Put(0.0f).Put(colourWord).Put(1.0f).Put(colourWord);
        Curve(1).Curve(1).Put(-5.0f).Put(5.0f).Curve(1);
        // Only version 105 carries these three floats, which are read back as the drag.
        if (version == 105)
            Put(1.0f).Put(2.0f).Put(3.0f);
        return Tag("XFDE");
    }
    static Xfpt File(uint32_t version, uint32_t systems)
    {
        Xfpt x;
        // The header takes 12 bytes. The system count is written as given and not tied to the
        // systems added later, so a test can make the two disagree.
        x.Tag("XFPT").Put(version).Put(systems);
        return x;
    }
    std::vector<uint8_t> bytes;
};

struct Asset
{
    // Runs after the members are built, so the folder already exists. The accessor is declared
    // after the folder and is therefore released before it.
    Asset() { accessor = HolvarAssetAccessorFolder::Make(CXString(folder.Path().c_str()), CXString()); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // Opening truncates an earlier file of the same name, and the stream closes on return, so
        // Init reads complete bytes.
        std::ofstream out(folder.Path() + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    bool Init(PFXEmitterTwinklesSpec& spec, const std::string& tags) const
    {
        return spec.InitWithAccessor(Effect(tags), accessor.Get());
    }
    vosktest::TempFolder folder{"vosk-twinkles"};
    CXAutoReference<HolvarAssetAccessor> accessor;
};

} // namespace

TEST(TwinkleSpec, CurvesSampleBetweenTheirKeys)
{
    PFXCurve<1> curve;
    curve.keys = {{0.0f, {2.0f}}, {1.0f, {4.0f}}};
    struct Case
    {
        float x;
        float value;
    };
    // An x of 2 gives the last key's 4 here because that key sits at 1. The next curve ends at 0.5
    // and gives 0 past its end.
    for (const Case c : {Case{0.5f, 3.0f}, Case{-1.0f, 2.0f}, Case{2.0f, 4.0f}, Case{0.0f, 2.0f}})
        EXPECT_FLOAT_EQ(curve.SampleValue(c.x), c.value) << c.x;
    curve.keys = {{0.25f, {2.0f}}, {0.5f, {6.0f}}};
    EXPECT_FLOAT_EQ(curve.SampleValue(0.1f), 2.0f) << "before the first key: its value";
    // Halfway between 0.25 and 0.5: 2 + 0.5 * (6 - 2) = 4.
    EXPECT_FLOAT_EQ(curve.SampleValue(0.375f), 4.0f);
    EXPECT_EQ(curve.SampleValue(0.75f), 0.0f) << "after the last key: 0";
    EXPECT_EQ(PFXCurve<1>().SampleValue(0.5f), 0.0f);
}

TEST(TwinkleSpec, AnEffectFileReadsItsSystems)
{
    Asset asset;
    Xfpt file = Xfpt::File(105, 2);
    file.System(105).System(105, 40000000);
    asset.Write("sparks.xfpt", file.bytes);
    PFXEmitterTwinklesSpec spec;
    ASSERT_TRUE(asset.Init(spec, "file \"sparks.xfpt\"\nattachment \"a.wheel\"\nmode \"speed\"\nmaxspeedkph 36\n"));
    EXPECT_EQ(spec.mode, PFXEmitterTwinklesSpec::kSpeed);
    // The scale is one over the top speed in metres per second, 1 / 10.
    EXPECT_NEAR(spec.scale, 0.1f, 1e-6) << "36 km/h is 10 m/s";
    EXPECT_EQ(spec.texture, KUID(123, 456, 0));
    EXPECT_FLOAT_EQ(spec.offset[2], 1.5f);
    EXPECT_EQ(spec.faceCode, 7u);
    EXPECT_EQ(spec.inverseSizeTime, 1.0f) << "a size time of 0";
    EXPECT_FLOAT_EQ(spec.rate.SampleValue(0.5f), 3.0f);
    EXPECT_FLOAT_EQ(spec.drag[2], 3.0f);
    EXPECT_FLOAT_EQ(spec.minVerticalSpeed, -5.0f);
    const auto red = spec.colour.Sample(0.0f);
    EXPECT_FLOAT_EQ(red[0], 1.0f);
    EXPECT_FLOAT_EQ(red[1], 0.0f);
    EXPECT_NEAR(red[3], 0.502f, 1e-3);
    ASSERT_TRUE(spec.next);
    // A user id out of range costs only the texture; the file still loads. The attachment and mode
    // come from the container, so both systems have them.
    EXPECT_TRUE(spec.next->texture.IsNull()) << "user id 40000000 is out of range";
    EXPECT_STREQ(spec.next->attachment.Text(), "a.wheel");
    EXPECT_EQ(spec.next->mode, PFXEmitterTwinklesSpec::kSpeed);
    EXPECT_FALSE(spec.next->next);

    Xfpt old = Xfpt::File(104, 1);
    old.System(104);
    asset.Write("old.xfpt", old.bytes);
    PFXEmitterTwinklesSpec older;
    EXPECT_TRUE(asset.Init(older, "file \"old.xfpt\"\nattachment \"a\"\nmode \"time\"\nperiod 4\nloop 1\nloopdelay -2\n"));
    // In this mode the scale is one over the period, 1 / 4.
    EXPECT_FLOAT_EQ(older.scale, 0.25f);
    EXPECT_FLOAT_EQ(older.loopEnd, 6.0f);
    EXPECT_EQ(older.drag[0], 0.0f) << "version 104 has no drag";
}

TEST(TwinkleSpec, FilesAndContainersThatDoNotFitAreRefused)
{
    Asset asset;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto with = [](uint32_t version, uint32_t systems, auto&& fill) {
        Xfpt x = Xfpt::File(version, systems);
        fill(x);
        return x.bytes;
    };
    std::vector<uint8_t> good = with(105, 1, [](Xfpt& x) { x.System(105); });
    // The file ends with 12 bytes of drag and a 4 byte tag. Losing 9 of these 16 leaves 7, so it
    // stops inside the second drag value.
    std::vector<uint8_t> cut(good.begin(), good.end() - 9);
    std::vector<uint8_t> badSystem = good;
    // Offset 12 is just past the header, where the first system's tag begins.
    std::memcpy(badSystem.data() + 12, "XFTX", 4);
    const Case cases[] = {
        {"version 106", with(106, 1, [](Xfpt& x) { x.System(105); })},
        {"no systems", with(105, 0, [](Xfpt&) {})},
        {"a system that does not begin with XFTS", badSystem},
        {"a curve of one key", with(105, 1, [](Xfpt& x) { x.System(105, 1, 1); })},
        {"a curve of 1025 keys", with(105, 1, [](Xfpt& x) { x.System(105, 1, 1025); })},
        {"a file cut short", cut},
        {"a second system announced but missing", with(105, 2, [](Xfpt& x) { x.System(105); })},
    };
    for (const Case& c : cases) {
        asset.Write("fx.xfpt", c.bytes);
        PFXEmitterTwinklesSpec spec;
        EXPECT_FALSE(asset.Init(spec, "file \"fx.xfpt\"\nattachment \"a\"\n")) << c.what;
    }
    // Puts the valid bytes back and loads them once, so the refusals below come from the tags or
    // the path and not from the file's content.
    asset.Write("fx.xfpt", good);
    PFXEmitterTwinklesSpec spec;
    EXPECT_TRUE(asset.Init(spec, "file \"fx.xfpt\"\nattachment \"a\"\n"));
    PFXEmitterTwinklesSpec noFile, noAttachment, outside, missing;
    EXPECT_FALSE(asset.Init(noFile, "attachment \"a\"\n"));
    EXPECT_FALSE(asset.Init(noAttachment, "file \"fx.xfpt\"\n"));
    EXPECT_FALSE(asset.Init(outside, "file \"../fx.xfpt\"\nattachment \"a\"\n")) << "outside the asset";
    EXPECT_FALSE(asset.Init(missing, "file \"none.xfpt\"\nattachment \"a\"\n"));
}
