#include "SpecsTestSupport.h"

#include "files/HolvarAssetAccessor.h"
#include "manager/KOBAssetURI.h"
#include "manager/KOBSpecLookup.h"
#include "net/CXURL.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using specstest::SpecsFixture;
using specstest::WriteFile;

class LinesSeen : public VoskLogContext
{
public:
    LinesSeen() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t, const char* text, const KUID&) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class AssetURITest : public SpecsFixture
{
protected:
    void SetUp() override
    {
        SpecsFixture::SetUp();
        // These free functions reset state kept outside the fixture object, so a KUID resolved by
        // an earlier test can't answer for this one.
        KOBInvalidateSpecResolution();
        KOBResetRendererInit();
    }
    void TearDown() override
    {
        KOBInvalidateSpecResolution();
        SpecsFixture::TearDown();
    }
    // The first line of the file the URL names, or "(refused)".
    std::string Serve(const char* url, std::string* path = nullptr)
    {
        CXURL parsed;
        parsed.Parse(url);
        CXAutoReference<HolvarAssetAccessor> accessor;
        CXString file;
        if (!KOBLocateAssetURI(parsed, accessor, file))
            return "(refused)";
        if (path)
            *path = std::string(file.View());
        // An empty file name means the URL named the asset alone; config.txt is read then, so that
        // the case still yields a line that identifies the asset.
        std::unique_ptr<CXStream> stream = accessor->OpenForReading(file.IsEmpty() ? CXString("config.txt") : file, 0);
        if (!stream)
            return "(no file)";
        std::string text(256, '\0');
        // Cuts the buffer to the bytes really read. Without a newline, find gives npos and substr
        // keeps the whole text.
        text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
        return text.substr(0, text.find('\n'));
    }
};

const KUID kShed(501, 10, 0);
const KUID kOld(501, 11, 0);
const KUID kNew(501, 12, 0);

TEST_F(AssetURITest, AnAssetPathServesTheFileInsideTheAsset)
{
    AddAsset(kShed, "kind \"scenery\"\n");
    WriteFile(AssetFolder(kShed) + "/notes.txt", "shed notes\n");
    std::string path;
    EXPECT_EQ(Serve("holvar:///ASSET/<kuid:501:10>/Notes.TXT", &path), "shed notes");
    EXPECT_EQ(path, "notes.txt");
    EXPECT_EQ(Serve("holvar:///asset/kuid2:501:10:0/notes.txt"), "shed notes");
    // No file after the KUID: the asset itself, an empty path.
    path = "x";
    EXPECT_EQ(Serve("holvar:///asset/<kuid:501:10>", &path), "kuid <kuid:501:10>");
    EXPECT_EQ(path, "");
}

TEST_F(AssetURITest, AnObsoleteKUIDServesItsNewestReplacement)
{
    AddAsset(kOld, "kind \"scenery\"\n");
    AddAsset(kNew, "kind \"scenery\"\n");
    ASSERT_TRUE(index.InstalledObsoletions().AddObsoletion(kOld, kNew));
    // Both assets are installed, so only the KUID in the first line shows that the replacement
    // answered and not the obsolete asset.
    EXPECT_EQ(Serve("holvar:///asset/<kuid:501:11>/config.txt"), "kuid <kuid:501:12>");
}

TEST_F(AssetURITest, PathsOutsideAnAssetOrOfNoAssetAreRefused)
{
    AddAsset(kShed, "kind \"scenery\"\n");
    WriteFile(User() + "/secret.txt", "secret\n");
    LinesSeen log;
    struct Case
    {
        const char* url;
        bool logs;
    };
    // A first segment other than "asset" is refused silently. Once the asset root matches, a bad
    // KUID, an asset that isn't installed or a path that climbs out with either kind of slash is
    // refused with a log line.
    const Case cases[] = {
        {"holvar:///cache/<kuid:501:10>/notes.txt", false},
        {"holvar:///assets/<kuid:501:10>/notes.txt", false},
        {"holvar:///asset/<kuid:501:10>/../../secret.txt", true},
        {"holvar:///asset/<kuid:501:10>/sub/../../x", true},
        {"holvar:///asset/<kuid:501:10>/\\..\\secret.txt", true},
        {"holvar:///asset/<kuid:501:99>/config.txt", true},
        {"holvar:///asset/not-a-kuid/config.txt", true},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_EQ(Serve(c.url), "(refused)") << c.url;
        EXPECT_EQ(!log.lines.empty(), c.logs) << c.url;
    }
}

} // namespace
