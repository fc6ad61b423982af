/*
 * Runs the folder accessor against real files in a temporary tree and compares its answers with
 * what is on disk. A typical test writes files under temp/asset, opens an accessor there, and
 * keeps anything beside that folder as a witness for calls that must not reach it. Two helpers
 * hold the calls that must fail on a path leading out, whether through its text or through a
 * symbolic link. The remaining tests cover shared read payloads, emptiness, labels, list order,
 * renames, moving a folder aside and back, and the content hash.
 */
#include "AccessorTestSupport.h"
#include "LogCapture.h"
#include "math/ZelCRC32.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamSharedReadCachePayload.h"
#include "streams/CXStreamSharedReadCachePayloadTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace accessortest;

namespace {

// A path the accessor must not follow: no stream, file list or sub-accessor for it.
void ExpectReadsWritesAndListsRefused(HolvarAssetAccessor& accessor, const CXString& sub)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    CXAutoReference<HolvarAssetFileList> list;
    EXPECT_FALSE(accessor.OpenAssetFileForReading(stream, sub, 0));
    // Opening for writing needs its own check, since an accepted path to a file that does not
    // exist yet could create it outside the folder.
    EXPECT_FALSE(accessor.OpenAssetFileForWriting(stream, sub, 26));
    EXPECT_EQ(accessor.OpenForReading(sub, 0), nullptr);
    EXPECT_EQ(accessor.OpenForWriting(sub, 26), nullptr);
    EXPECT_FALSE(accessor.GetFileList(list, sub));
}

// Nor any change made there, nor its content hashed.
void ExpectChangesRefused(HolvarAssetAccessor& accessor, const CXString& sub)
{
    CXAutoReference<HolvarAssetAccessor> child;
    uint32_t hash = 0;
    EXPECT_FALSE(accessor.CreateFolder(sub));
    EXPECT_FALSE(accessor.AccumulateContentHash(sub, hash));
    EXPECT_FALSE(accessor.GetSubAccessor(child, sub));
    // Here the bad path is the source of the rename. The test of textual escapes also tries it as
    // the destination.
    EXPECT_FALSE(accessor.RenameFile(sub, CXString("config.txt")));
}

} // namespace

TEST(HolvarAssetAccessorFolder, TwoReadsOfOneFileShareOnePayload)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/config.txt", "kind \"scenery\"\n");
    auto accessor = Folder(temp / "asset");
    CXAutoReference<CXStreamHolvarAsset> a, b;
    // The second open runs on another thread so that both may ask for the same uncached file at
    // once. Whichever comes first, they must end up with one payload. Only that thread writes b,
    // so b may be read only after the join.
    std::thread other([&] { accessor->OpenAssetFileForReading(b, CXString("config.txt"), 0); });
    ASSERT_TRUE(accessor->OpenAssetFileForReading(a, CXString("config.txt"), 0));
    other.join();
    ASSERT_TRUE(b);
    CXString native;
    accessor->GetNativePath(native, CXString("config.txt"));
    // Find hands back a counted reference of its own, which makes three with the two streams. It
    // has to be released below, or the file would still count as in use after both streams are
    // reset.
    CXStreamSharedReadCachePayload* payload = CXStreamSharedReadCachePayloadTable::Find(native);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->ReferenceCount(), 3u) << "one payload for both streams (and this lookup)";
    payload->Release();
    EXPECT_FALSE(accessor->IsFileFree(CXString("config.txt")));
    // The line is 15 bytes long with its newline. Both streams read all 15, which shows that the
    // read position belongs to the stream and not to the shared payload.
    std::string x(15, '\0'), y(15, '\0');
    EXPECT_EQ(a->ReadBytes(x.data(), 15), 15u);
    EXPECT_EQ(b->ReadBytes(y.data(), 15), 15u);
    EXPECT_EQ(x, "kind \"scenery\"\n");
    EXPECT_EQ(x, y);
    a.Reset();
    b.Reset();
    EXPECT_TRUE(accessor->IsFileFree(CXString("config.txt")));
}

TEST(HolvarAssetAccessorFolder, CacheStreamsRefuseWrites)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/a.txt", "abc");
    auto accessor = Folder(temp / "asset");
    CXAutoReference<CXStreamHolvarAsset> stream;
    ASSERT_TRUE(accessor->OpenAssetFileForReading(stream, CXString("a.txt"), 0));
    // A stream opened for reading takes no bytes and records the failure in its error state, and
    // the file on disk keeps its text.
    EXPECT_EQ(stream->Write("x", 1), 0u);
    EXPECT_EQ(stream->GetError(), CXResultFailed);
    EXPECT_EQ(ReadFile(temp / "asset/a.txt"), "abc");
}

TEST(HolvarAssetAccessorFolder, SubPathsThatLeaveTheFolderAreRefusedEverywhere)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/config.txt", "x");
    WriteFile(temp / "outside.txt", "secret");
    // This is where "../x" and "a/../../x" lead from the asset folder. A real file there means a
    // refusal cannot be mistaken for a file that was not found.
    WriteFile(temp / "x", "secret");
    auto accessor = Folder(temp / "asset");
    // Backslash forms are listed too because on POSIX a backslash is an ordinary name character.
    // The accessor must treat it as a separator before it judges the path.
    const char* escapes[] = {"../x", "a/../../x", "/etc/passwd", "..\\x", "..", "../outside.txt", "..\\..\\x"};
    LogCapture capture;
    for (const char* escape : escapes) {
        SCOPED_TRACE(escape);
        const CXString sub(escape);
        ExpectReadsWritesAndListsRefused(*accessor, sub);
        ExpectChangesRefused(*accessor, sub);
        CXAutoReference<HolvarAssetAccessor> child;
        CXString text;
        EXPECT_FALSE(accessor->FileExists(sub));
        EXPECT_FALSE(accessor->DeleteFile(sub, false));
        // The source moved.txt does not exist; the path under test is the destination this time.
        EXPECT_FALSE(accessor->RenameFile(CXString("moved.txt"), sub));
        EXPECT_FALSE(accessor->IsFolder(sub));
        EXPECT_FALSE(accessor->MakeTempFilePath(text, sub));
        EXPECT_FALSE(accessor->GetSubAccessorWithLabel(child, sub, CXString("l")));
        EXPECT_FALSE(accessor->GetNativePath(text, sub));
        // Neither refused call may leave part of a path in the output string, as a caller could go
        // on to use it.
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_FALSE(accessor->LockNativePath(sub));
    }
    EXPECT_EQ(ReadFile(temp / "outside.txt"), "secret");
    EXPECT_EQ(ReadFile(temp / "x"), "secret");
    EXPECT_EQ(ReadFile(temp / "asset/config.txt"), "x");
    EXPECT_FALSE(capture.Take().empty());
    // Inside the folder ".." is fine.
    EXPECT_TRUE(accessor->FileExists(CXString("sub/../config.txt")));
}

TEST(HolvarAssetAccessorFolder, LinksThatLeadOutOfTheFolderAreNotFollowed)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/config.txt", "x");
    WriteFile(temp / "asset/sub/inner.txt", "in");
    WriteFile(temp / "outside/secret.txt", "secret");
    std::filesystem::create_directory_symlink(temp / "outside", temp / "asset/out");
    std::filesystem::create_symlink(temp / "outside/secret.txt", temp / "asset/leak.txt");
    // The target of this link does not exist. Opening the link for writing in the ordinary way
    // would create outside/none.txt, which is checked for below.
    std::filesystem::create_symlink(temp / "outside/none.txt", temp / "asset/dangling.txt");
    std::filesystem::create_directory_symlink(temp / "asset/sub", temp / "asset/inner");
    auto accessor = Folder(temp / "asset");
    // Covers a new file and an existing one behind a folder link, the folder link itself, a file
    // link, a dangling link, and a path whose parent folder does not exist yet either.
    const char* escapes[] = {"out/planted.txt", "out/secret.txt", "out", "leak.txt", "dangling.txt",
                             "out/new/deeper.txt"};
    LogCapture capture;
    for (const char* escape : escapes) {
        SCOPED_TRACE(escape);
        const CXString sub(escape);
        ExpectReadsWritesAndListsRefused(*accessor, sub);
        ExpectChangesRefused(*accessor, sub);
    }
    // A call can return false and still have left something behind, so the outside folder is
    // inspected directly.
    EXPECT_FALSE(std::filesystem::exists(temp / "outside/planted.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "outside/none.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "outside/new"));
    EXPECT_EQ(ReadFile(temp / "outside/secret.txt"), "secret");
    EXPECT_FALSE(capture.Take().empty());
    // A link that stays inside the asset is followed.
    EXPECT_EQ(ReadAll(*accessor, "inner/inner.txt"), "in");
    EXPECT_EQ(ReadAll(*accessor, "config.txt"), "x");
}

TEST(HolvarAssetAccessorFolder, RootAccessorTakesAbsolutePathsOnly)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "f.txt", "f");
    auto root = Folder("/");
    EXPECT_TRUE(root->FileExists(CXString((temp / "f.txt").c_str())));
    // Capturing starts after the accepted absolute path, so the single line expected below belongs
    // to the refused relative one.
    LogCapture capture;
    EXPECT_FALSE(root->FileExists(CXString("f.txt")));
    const std::vector<LogCapture::Line> lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "HolvarAssetAccessorFolder::InternalResolveRelativePath> subpath is not absolute");
}

TEST(HolvarAssetAccessorFolder, EmptinessFoldersAndSubAccessors)
{
    vosktest::TempFolder temp("vosk-accessors");
    auto missing = Folder(temp / "missing");
    // A folder that does not exist counts as empty rather than as an error.
    EXPECT_TRUE(missing->IsEmpty());
    // Files with these names are ignored when emptiness is judged, in either spelling; body.im
    // further down ends the emptiness although it lies one level deeper.
    WriteFile(temp / "asset/.DS_Store", "");
    WriteFile(temp / "asset/.ds_store", "");
    auto accessor = Folder(temp / "asset", "lab");
    EXPECT_TRUE(accessor->IsEmpty());
    WriteFile(temp / "asset/art/body.im", "mesh");
    EXPECT_FALSE(accessor->IsEmpty());
    EXPECT_TRUE(accessor->IsFolder(CXString()));
    // The .hvarc ending is enough to count as a folder, with nothing of that name on disk.
    // GetSubAccessor accepts such a name as well, while GetSubAccessorWithLabel refuses it, as it
    // does the plain file art/body.im.
    EXPECT_TRUE(accessor->IsFolder(CXString("nothing.hvarc")));
    EXPECT_TRUE(accessor->IsFolder(CXString("art")));
    CXAutoReference<HolvarAssetAccessor> child;
    EXPECT_FALSE(accessor->GetSubAccessorWithLabel(child, CXString("nothing.hvarc"), CXString("x")));
    EXPECT_TRUE(accessor->GetSubAccessor(child, CXString("nothing.hvarc")));
    EXPECT_FALSE(accessor->GetSubAccessorWithLabel(child, CXString("art/body.im"), CXString("x")));
    ASSERT_TRUE(accessor->GetSubAccessor(child, CXString("art")));
    EXPECT_EQ(ReadAll(*child, "body.im"), "mesh");

    CXAutoReference<HolvarAssetAccessor> same, other;
    // Asking for the label the accessor already has returns the same object. Another label gives a
    // new object on the same folder, and the two location strings differ only after the bar.
    ASSERT_TRUE(accessor->GetAccessorWithLabel(same, CXString("lab")));
    EXPECT_EQ(same.Get(), accessor.Get());
    ASSERT_TRUE(accessor->GetAccessorWithLabel(other, CXString("new")));
    EXPECT_NE(other.Get(), accessor.Get());
    CXString a, b;
    accessor->GetLocationString(a);
    other->GetLocationString(b);
    EXPECT_EQ(std::string(a.Text()), "fld:" + (temp / "asset") + "|lab");
    EXPECT_EQ(std::string(b.Text()), "fld:" + (temp / "asset") + "|new");
}

TEST(HolvarAssetAccessorFolder, ListsAreSortedByName)
{
    vosktest::TempFolder temp("vosk-accessors");
    for (const char* name : {"b.txt", "a.txt", "C.txt", "sub/x"})
        WriteFile(temp / (std::string("asset/") + name), name);
    auto accessor = Folder(temp / "asset");
    // The order is by character code, so the capital C comes before the small a. A list covers one
    // level: sub appears as an entry, and its content only when sub is asked for, with names still
    // counted from the accessor's folder.
    EXPECT_EQ(List(*accessor, ""), (std::vector<std::string>{"C.txt", "a.txt", "b.txt", "sub"}));
    EXPECT_EQ(List(*accessor, "sub"), (std::vector<std::string>{"sub/x"}));
}

TEST(HolvarAssetAccessorFolder, RenameNeverReplacesAndTempNamesAreExclusive)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/a", "a");
    WriteFile(temp / "asset/b", "b");
    auto accessor = Folder(temp / "asset");
    // The destination exists, so the rename must fail and leave both files with their own content.
    EXPECT_FALSE(accessor->RenameFile(CXString("b"), CXString("a")));
    EXPECT_EQ(ReadFile(temp / "asset/a"), "a");
    EXPECT_EQ(ReadFile(temp / "asset/b"), "b");
    CXString first, second;
    ASSERT_TRUE(accessor->MakeTempFilePath(first, CXString("tmp")));
    EXPECT_EQ(std::string(first.Text()), "tmp/temp.tmp.tmp");
    // The test has put nothing at the first path itself, yet the second call must not hand out the
    // same name again.
    ASSERT_TRUE(accessor->MakeTempFilePath(second, CXString("tmp")));
    EXPECT_NE(std::string(first.Text()), std::string(second.Text()));
}

TEST(HolvarAssetAccessorFolder, MoveAsideAndRestoreLeaveTheFilesAsTheyWere)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/config.txt", "kind \"x\"\n");
    WriteFile(temp / "asset/art/body.im", std::string(3000, '\x7f'));
    auto accessor = Folder(temp / "asset");
    uint32_t before = 0;
    ASSERT_TRUE(accessor->AccumulateContentHash(CXString(), before));
    CXString aside;
    // MoveAside fills in the name under which the content is kept. RestoreAside needs that same
    // name to bring it back, and until then the folder does not exist.
    ASSERT_TRUE(accessor->MoveAside(aside));
    EXPECT_FALSE(aside.IsEmpty());
    EXPECT_FALSE(accessor->Exists());
    ASSERT_TRUE(accessor->RestoreAside(aside));
    EXPECT_EQ(ReadFile(temp / "asset/config.txt"), "kind \"x\"\n");
    EXPECT_EQ(ReadFile(temp / "asset/art/body.im"), std::string(3000, '\x7f'));
    uint32_t after = 0;
    ASSERT_TRUE(accessor->AccumulateContentHash(CXString(), after));
    EXPECT_EQ(before, after);

    auto missing = Folder(temp / "none");
    // The variable still holds the name from the earlier move, so finding it empty shows that
    // MoveAside clears it when there is nothing to move. Restore and discard then accept the empty
    // name as nothing to do.
    ASSERT_TRUE(missing->MoveAside(aside));
    EXPECT_TRUE(aside.IsEmpty());
    EXPECT_TRUE(missing->RestoreAside(CXString()));
    EXPECT_TRUE(missing->DiscardAside(CXString()));
}

TEST(HolvarAssetAccessorFolder, ContentHashFollowsSizesAndNames)
{
    vosktest::TempFolder temp("vosk-accessors");
    WriteFile(temp / "asset/a.txt", "12345");
    auto accessor = Folder(temp / "asset");
    uint32_t hash = 0;
    ASSERT_TRUE(accessor->AccumulateContentHash(CXString(), hash));
    // The hash runs over the size as four bytes, lowest first, and then the name: 5, 0, 0, 0 and
    // "a.txt". The text "12345" does not enter it, so another five-byte content under this name
    // would give the same value.
    const uint8_t bytes[] = {5, 0, 0, 0, 'a', '.', 't', 'x', 't'};
    EXPECT_EQ(hash, Zel::CRC32(bytes, sizeof bytes, 0));
}
