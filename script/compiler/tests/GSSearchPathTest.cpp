/*
 * Checks how sources are found through the search path, using temporary folders that hold plain or
 * protected files. The class name inside each file tells which one was read, so the tests compile
 * and then look at the first class in the tree. The first test covers the precedence between
 * folders and forms and the identity values of a unit. The second runs two compiles on two
 * threads, ordered by promises, to show that a search path belongs to the thread that set it. The
 * path outlives a single compile, so the tests clear it between setups.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <future>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "driver/GSCLibrary.h"
#include "driver/GSTranslationUnit.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "source/GSSourceFile.h"
#include "source/GSTextUtils.h"

namespace {

struct Folder
{
    // The initializer reads temp, so temp has to stay declared before accessor. On the way out the
    // accessor is released first, while the folder still exists.
    Folder() : accessor(new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"))) {}
    ~Folder() { accessor->Release(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(temp / name) << text; }
    // Leaves only the protected form of a plain source.
    void Protect(const std::string& name)
    {
        // The protected form has an e added to the name, so x.gs becomes x.gse. A failed ASSERT
        // here leaves only this helper, and the calling test runs on.
        GSSourceFile file;
        ASSERT_TRUE(file.Load(accessor, CXString(name.c_str())));
        ASSERT_EQ(file.Save(CXString((name + "e").c_str())), CXResultOK);
        std::filesystem::remove(temp / name);
    }
    vosktest::TempFolder temp{"gs-path"};
    HolvarAssetAccessorFolder* accessor;
};

// The first class the main file declares, after compiling it from the path.
std::string Compiled(const char* source, GSCLibrary& library, GSTranslationUnit*& unitOut,
                     std::unique_ptr<GSTranslationUnit>& unit, GSCompileMessageList& messages)
{
    library.Reset();
    // The caller's unique_ptr owns the unit, so its identities can still be read after the return.
    // The next call replaces it, which leaves earlier copies of the raw pointer dangling.
    unit = std::make_unique<GSTranslationUnit>(&library, &messages, true);
    unitOut = unit.get();
    if (library.CompileFile(source, unit.get(), true) != 0 || !unit->root)
        return "<failed>";
    return unit->root->child0->value.text;
}

TEST(GSSearchPathTest, TheFirstEntryWithEitherFormWinsAndPlainWinsWithinIt)
{
    Folder a, b, c;
    a.Write("x.gs", "class FromA {};\n");
    a.Protect("x.gs");
    b.Write("x.gs", "class FromB {};\n");
    c.Write("x.gs", "class PlainC {};\n");
    c.Write("y.gs", "class ProtectedC {};\n");
    c.Protect("y.gs");
    // Now folder c holds x in both forms with different classes inside, so the compiled class name
    // reveals which form was chosen.
    std::filesystem::rename(c.temp / "y.gse", c.temp / "x.gse");

    GSCLibrary library;
    GSCompileMessageList messages;
    std::unique_ptr<GSTranslationUnit> unit;
    GSTranslationUnit* u = nullptr;

    GSAddSearchPath(a.accessor, CXString(""));
    GSAddSearchPath(b.accessor, CXString(""));
    EXPECT_EQ(Compiled("x.gs", library, u, unit, messages), "FromA");
    // The folder has only the protected file left, yet the checksum is that of the 16 bytes of
    // plain text: the identity follows the source, not the stored form.
    EXPECT_EQ(u->identity1, GSCrc32("class FromA {};\n", 16));
    EXPECT_EQ(u->identity2, GSCrc32NoCase("x.gs"));
    GSClearSearchPath();

    GSAddSearchPath(c.accessor, CXString(""));
    EXPECT_EQ(Compiled("X.GS", library, u, unit, messages), "PlainC");
    EXPECT_EQ(u->identity2, GSCrc32NoCase("x.gs")); // names differing in case, one identity
    GSClearSearchPath();
    EXPECT_TRUE(messages.empty());
}

// Worlds compile their assets' scripts on their own threads: a path one
// thread sets up is that thread's, so a compile never reads another
// thread's folders even when the other set its path up in between.
TEST(GSSearchPathTest, EachThreadCompilesFromTheFoldersItsOwnPathNames)
{
    // Each main.gs includes a file that exists only in its own folder, so a lookup in the wrong
    // folder makes the compile fail.
    Folder a, b;
    a.Write("main.gs", "include \"onlya.gs\"\nclass MainA isclass OnlyA {};\n");
    a.Write("onlya.gs", "class OnlyA {};\n");
    b.Write("main.gs", "include \"onlyb.gs\"\nclass MainB isclass OnlyB {};\n");
    b.Write("onlyb.gs", "class OnlyB {};\n");

    std::promise<void> aReady;
    std::promise<void> bDone;
    int aResult = -1;
    int bResult = -1;
    GSCompileMessageList aMessages;
    GSCompileMessageList bMessages;
    std::thread first([&] {
        GSClearSearchPath();
        GSAddSearchPath(a.accessor, CXString(""));
        aReady.set_value();
        // Waits until the second thread has set, used and cleared its own path. If the path were
        // shared, this compile would find it empty.
        bDone.get_future().wait();
        aResult = GSCompileLibrary("main.gs", (a.temp / "main.gsl").c_str(), &aMessages);
        GSClearSearchPath();
    });
    std::thread second([&] {
        aReady.get_future().wait();
        GSClearSearchPath();
        GSAddSearchPath(b.accessor, CXString(""));
        bResult = GSCompileLibrary("main.gs", (b.temp / "main.gsl").c_str(), &bMessages);
        GSClearSearchPath();
        bDone.set_value();
    });
    first.join();
    second.join();
    EXPECT_EQ(aResult, 0) << (aMessages.empty() ? "" : aMessages.front().text.Text());
    EXPECT_EQ(bResult, 0) << (bMessages.empty() ? "" : bMessages.front().text.Text());
    EXPECT_TRUE(std::filesystem::exists(a.temp / "main.gsl"));
    EXPECT_TRUE(std::filesystem::exists(b.temp / "main.gsl"));
    // This thread's path was never set: nothing is found.
    GSCompileMessageList none;
    EXPECT_NE(GSCompileLibrary("main.gs", (a.temp / "other.gsl").c_str(), &none), 0);
}

} // namespace
