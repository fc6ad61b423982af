/*
 * Checks how a WaterAssetSpec reads its settings from config text and how those settings reach a
 * material. Config parses text into a TagContainer, Spec puts the kind and build lines in front of
 * a test's own tags and builds the spec, and the first test reads the resulting fields back. The
 * second test swaps in a recording server and an asset service that finds nothing, then compares
 * the recorded calls as text.
 */
#include "material/ClientMaterial.h"
#include "persistence/W2AssetServices.h"
#include "specs/WaterAssetSpec.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace waterspectest {

// The stream is written first and then read, so the Seek back to the start has to come between the
// two. A failed load is reported together with the text, but EXPECT_TRUE does not stop the test
// and the container is returned either way.
TagContainer Config(const std::string& text)
{
    TagContainer config = TagContainer::MakeNew();
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// body is pasted straight after the two header lines, so it must consist of whole lines that end
// in a newline. An empty body leaves a config with just kind and holvar-build, which is how the
// defaults are obtained.
std::unique_ptr<WaterAssetSpec> Spec(const std::string& body, const char* build = "4.2", const char* kind = "water")
{
    return std::make_unique<WaterAssetSpec>(
        KUID(12, 34, 0), nullptr,
        Config(std::string("kind \"") + kind + "\"\nholvar-build " + build + "\n" + body));
}

TEST(WaterSpec, DefaultsAndTheRulesForEachTag)
{
    const auto defaults = Spec("");
    EXPECT_EQ(defaults->wave0Magnitude, 1.0f);
    EXPECT_EQ(defaults->wave0Scale[0], 10.0f);
    EXPECT_EQ(defaults->wave0Speed[1], 0.1f);
    EXPECT_EQ(defaults->wave1Scale[1], 5.0f);
    EXPECT_EQ(defaults->wave1Speed[0], 0.05f);
    EXPECT_EQ(defaults->opacity, 0.95f);
    EXPECT_EQ(defaults->specularPower, 40.0f);
    EXPECT_EQ(defaults->textureKUID, WaterAssetSpec::kDefaultTexture);
    EXPECT_EQ(defaults->reflectionLightingStrength, 0.5f);

    // Naming the field by pointer to member lets one loop check different settings. The rows show
    // the limits: magnitudes 0 and -3 both become 0.001, while lighting strengths 2 and -1 are
    // clamped to 1 and 0.
    struct Case
    {
        const char* body;
        float WaterAssetSpec::*field;
        float expected;
    };
    for (const Case& c : {Case{"wave1-magnitude 0\n", &WaterAssetSpec::wave1Magnitude, 0.001f},
                          Case{"wave0-magnitude -3\n", &WaterAssetSpec::wave0Magnitude, 0.001f},
                          Case{"wave0-magnitude 2.5\n", &WaterAssetSpec::wave0Magnitude, 2.5f},
                          Case{"reflection-lighting-strength 2\n", &WaterAssetSpec::reflectionLightingStrength, 1.0f},
                          Case{"reflection-lighting-strength -1\n", &WaterAssetSpec::reflectionLightingStrength, 0.0f},
                          Case{"water-opacity 0.5\n", &WaterAssetSpec::opacity, 0.5f},
                          Case{"specular-power 12\n", &WaterAssetSpec::specularPower, 12.0f}})
        EXPECT_EQ(Spec(c.body).get()->*c.field, c.expected) << c.body;
    // Arrays count only with exactly two numbers.
    EXPECT_EQ(Spec("wave0-scale 3,4,5\n")->wave0Scale[0], 10.0f);
    const auto two = Spec("wave0-scale 3,4\nwave1-speed 7,8\n");
    EXPECT_EQ(two->wave0Scale[0], 3.0f);
    EXPECT_EQ(two->wave0Scale[1], 4.0f);
    EXPECT_EQ(two->wave1Speed[1], 8.0f);
    EXPECT_EQ(Spec("water-texture-kuid <kuid:5:6>\n")->textureKUID, KUID(5, 6, 0));
    // Before build 4.20 nothing is read.
    EXPECT_EQ(Spec("water-opacity 0.5\n", "4.0")->opacity, 0.95f);
    // Both kinds give the same spec.
    const auto water2 = Spec("wave0-scale 3,4\nwave1-speed 7,8\n", "4.2", "water2");
    EXPECT_EQ(water2->wave0Scale[1], two->wave0Scale[1]);
    EXPECT_EQ(water2->wave1Speed[0], two->wave1Speed[0]);
}

// No asset is there: the texture is missing.
struct NoAssets : W2AssetServices
{
    // The service is installed for the lifetime of the object. The destructor installs null and
    // not an earlier service, so two of these must not overlap.
    NoAssets() { W2AssetServices::Install(this); }
    ~NoAssets() override { W2AssetServices::Install(nullptr); }
    SpecReference GetSpec(const KUID&, SpecTypeTest) override { return SpecReference(); }
};

TEST(WaterSpec, TheMaterialCarriesTheSettingsInOrderAndGoesWithoutItsTexture)
{
    // Locals are destroyed in reverse order, so the material and the spec go while the server and
    // the asset service still exist. Keep these two declarations first.
    RecordingServerInterface server;
    NoAssets assets;
    const auto spec = Spec("wave1-magnitude 0\n");
    server.Take();
    CXAutoReference<ClientMaterial> material = spec->CreateMaterial();
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetDescriptor().GetType(), Zel::PString("Water"));
    EXPECT_EQ(material->GetDescriptor().GetInstanceName(), Zel::PString("WaterMaterial"));
    const std::vector<std::string> parameters = server.Matching("SetMaterialParameter");
    std::vector<std::string> names;
    // A name starts after the first space behind the '#' and ends before " type". A line such as
    // "SetMaterialParameter #1 specPower type" gives "specPower".
    for (const std::string& line : parameters)
        names.push_back(line.substr(line.find(' ', line.find('#')) + 1, line.find(" type") - line.find(' ', line.find('#')) - 1));
    // Comparing whole vectors fixes the order and the number of parameters, so a setting added to
    // the material must be added here at its place.
    EXPECT_EQ(names, (std::vector<std::string>{"matDiffuse", "matSpecular", "specPower", "wave0Magnitude", "wave0Scale",
                                               "wave0Speed", "wave1Magnitude", "wave1Scale", "wave1Speed",
                                               "waterOpacity", "reflectionLightingStrength"}));
    EXPECT_EQ(material->GetTextureCount(), 0u);
}

} // namespace waterspectest
