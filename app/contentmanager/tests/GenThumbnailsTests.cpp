/*
 * Runs the thumbnail job on the calling thread against a three-asset database and checks what it
 * leaves behind: the log entries, the asset's "thumbnails" config and the JPEG among its files.
 * The real renderer is replaced through the preview window factory by one that paints a single
 * colour, steered and counted by three shared variables. SetUp resets those and installs the
 * factory, so it must come before a job runs. The failure cases check that an asset is not left
 * open for edit and that an earlier picture survives.
 */
#include "tasks/KOBTaskGenThumbnails.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "results/ResultsLog.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"
#include "threads/CXThread.h"
#include "workers/HolvarWorker.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Counts calls to RenderAssetPreview, including those that fail.
std::atomic<int> s_renders{0};
// These two switches pick the point of failure: this one before any drawing, the next one inside a
// single preview. They are atomic, so the preview window may read them from whichever thread it is
// used on.
std::atomic<bool> s_rendererWorks{true};
std::atomic<bool> s_drawingWorks{true};

// A render window that answers every preview with a fixed picture of the
// size it was given.
class FixedPictureWindow : public ContentPreviewWindow
{
public:
    bool WaitForRendererInit() override { return s_rendererWorks.load(); }
    bool InitRenderView() override { return true; }
    // The size is only remembered here and applies to the next preview; without this call first,
    // the picture would be asked for as 0 by 0.
    void SetSize(int32_t width, int32_t height) override
    {
        m_width = width;
        m_height = height;
    }
    bool RenderAssetPreview(const KUID& asset, int32_t mode, Zel::Bitmap& out) override
    {
        (void)asset;
        (void)mode;
        // Counted before the switch is looked at, so a test can tell a drawing that failed from
        // one that was never tried.
        ++s_renders;
        if (!s_drawingWorks.load())
            return false;
        if (!out.Create(Zel::Size{m_width, m_height}, 0, Zel::Bitmap::XRGB32, nullptr, 0))
            return false;
        out.Fill(0xFF3366CCu);
        return true;
    }
    void Close() override {}

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// Gives the caller a window of its own on each call; what the tests need to share lives in the
// variables above.
std::unique_ptr<ContentPreviewWindow> MakeFixed()
{
    return std::make_unique<FixedPictureWindow>();
}

// Returns no bytes when the asset, its files or the named file cannot be opened, so callers check
// the size before they look at the content.
std::vector<uint8_t> ReadAssetBytes(const KUID& kuid, const char* name)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, 0, nullptr))
        return {};
    const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
    std::unique_ptr<CXStream> stream = files ? files->OpenForReading(CXString(name), 0) : nullptr;
    if (!stream)
        return {};
    std::vector<uint8_t> bytes(size_t(stream->GetSize()));
    // Cut to what was really read, so a short read does not leave zero bytes at the end.
    bytes.resize(size_t(stream->ReadBytes(bytes.data(), bytes.size())));
    return bytes;
}

class GenThumbnailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        // The previous lookup is kept and put back by TearDown, because it is shared by the whole
        // process.
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
        ContentPreviewWindow::InstallFactory(&MakeFixed);
        s_renders = 0;
        // Needed for each test: the ones about failures leave a switch off.
        s_rendererWorks = true;
        s_drawingWorks = true;
    }
    void TearDown() override
    {
        ContentPreviewWindow::InstallFactory(nullptr);
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
    // The job runs to its end inside this call with the given task collecting its entries, so the
    // caller can check the log, the config and the files straight away.
    void Run(const KUID& asset, bool onlyMissing, bool thumbnail, bool icon, KOBTask& task)
    {
        KUIDSet set;
        set.Insert(asset);
        KOBTaskGenThumbnails job(set, onlyMissing, thumbnail, icon);
        KOBRunTaskInCurrentThread(&job, &task);
    }
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
};

bool HasEntry(ResultsLog& log, int32_t level, const std::string& part)
{
    // The lock is held over the whole walk, so the entry count and the texts belong together.
    // Level and text must match in the same entry.
    log.Lock();
    bool found = false;
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        found |= log.GetEntry(i).level == level && std::string(log.GetEntry(i).text.View()).find(part) != std::string::npos;
    log.Unlock();
    return found;
}

TEST_F(GenThumbnailsTest, WritesThe240By180ThumbnailAndItsEntry)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    const KUID shed(400, 101, 0);
    KOBTask task;
    Run(shed, false, true, false, task);
    EXPECT_EQ(s_renders.load(), 1);
    EXPECT_TRUE(HasEntry(task, 4, "1 asset")) << task.GetEntryCount();
    EXPECT_EQ(task.GetErrorCount(), 0);
    // An asset still open for edit would mean the new picture was never committed.
    EXPECT_FALSE(KOBIsAssetOpenForEdit(shed)) << "committed";

    const TagContainer pictures = KOBGetAssetConfig(shed).GetSoup(Zel::PString("thumbnails"));
    ASSERT_EQ(pictures.GetTagCount(), 1u);
    EXPECT_EQ(std::string(pictures.GetTagName(0).TextOrEmpty()), "0");
    const TagContainer entry = pictures.GetSoupAt(0);
    EXPECT_EQ(std::string(entry.GetString(Zel::PString("image")).TextOrEmpty()), "thumbnail_0.jpg");
    EXPECT_EQ(entry.GetInt(Zel::PString("width"), 0), 240);
    EXPECT_EQ(entry.GetInt(Zel::PString("height"), 0), 180);

    std::vector<uint8_t> jpeg = ReadAssetBytes(shed, "thumbnail_0.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    // FF D8 are the first two bytes of any JPEG, so this shows the file's format and not just its
    // name.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Zel::MemoryBuffer buffer;
    // The buffer wraps the vector's bytes, so the vector must stay unchanged until the picture is
    // decoded.
    ASSERT_TRUE(buffer.Wrap(jpeg.data(), uint32_t(jpeg.size())));
    Zel::Bitmap decoded;
    ASSERT_TRUE(decoded.LoadFromMemory(buffer, "thumbnail_0.jpg"));
    EXPECT_EQ(decoded.Width(), 240);
    EXPECT_EQ(decoded.Height(), 180);

    // Only missing: nothing new. Without it: the old picture is replaced.
    KOBTask again;
    // The thumbnail exists by now, so the job must skip the asset before drawing: the count stays
    // at 1.
    Run(shed, true, true, false, again);
    EXPECT_EQ(s_renders.load(), 1);
    KOBTask replace;
    Run(shed, false, true, false, replace);
    EXPECT_EQ(s_renders.load(), 2);
    const TagContainer after = KOBGetAssetConfig(shed).GetSoup(Zel::PString("thumbnails"));
    // Still one entry under the same file name: the second run replaced the picture and did not
    // add a thumbnail_1.
    ASSERT_EQ(after.GetTagCount(), 1u);
    EXPECT_EQ(std::string(after.GetSoupAt(0).GetString(Zel::PString("image")).TextOrEmpty()), "thumbnail_0.jpg");
}

TEST_F(GenThumbnailsTest, AnIconForSceneryRendersNothingAndRevertsTheAsset)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    const KUID shed(400, 101, 0);
    KOBTask task;
    // Only the icon is asked for, and this asset is scenery, which gets none. The job must end
    // with nothing drawn, report 0 assets and not leave the asset open.
    Run(shed, false, false, true, task);
    EXPECT_EQ(s_renders.load(), 0);
    EXPECT_TRUE(HasEntry(task, 4, "0 asset"));
    EXPECT_FALSE(KOBIsAssetOpenForEdit(shed));
}

TEST_F(GenThumbnailsTest, ARendererThatFailsEndsWithOneError)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    s_rendererWorks = false;
    KOBTask task;
    Run(KUID(400, 101, 0), false, true, false, task);
    EXPECT_EQ(task.GetErrorCount(), 1);
    // The error is the only entry, so no summary line follows it when the renderer does not start.
    EXPECT_EQ(task.GetEntryCount(), 1u);
    EXPECT_EQ(s_renders.load(), 0);
}

TEST_F(GenThumbnailsTest, APictureThatCannotBeDrawnLeavesTheOldOneInPlace)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    const KUID shed(400, 101, 0);
    KOBTask first;
    Run(shed, false, true, false, first);
    // The bytes of a good first run, taken to compare with after the failing one.
    const std::vector<uint8_t> before = ReadAssetBytes(shed, "thumbnail_0.jpg");
    ASSERT_GT(before.size(), 100u);
    s_drawingWorks = false;
    KOBTask again;
    Run(shed, false, true, false, again);
    // One good drawing and one failed try make 2, which proves that the second run really got as
    // far as drawing.
    EXPECT_EQ(s_renders.load(), 2);
    EXPECT_FALSE(KOBIsAssetOpenForEdit(shed));
    const TagContainer pictures = KOBGetAssetConfig(shed).GetSoup(Zel::PString("thumbnails"));
    ASSERT_EQ(pictures.GetTagCount(), 1u);
    EXPECT_EQ(std::string(pictures.GetSoupAt(0).GetString(Zel::PString("image")).TextOrEmpty()), "thumbnail_0.jpg");
    // Compared byte for byte, since a config that still names the file would not show that its
    // content had been overwritten.
    EXPECT_EQ(ReadAssetBytes(shed, "thumbnail_0.jpg"), before);
}

} // namespace
