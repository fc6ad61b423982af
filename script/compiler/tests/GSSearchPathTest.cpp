#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "driver/GSCLibrary.h"
#include "driver/GSTranslationUnit.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "source/GSSourceFile.h"
#include "source/GSTextUtils.h"

namespace {

struct Folder
{
    Folder() : accessor(new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"))) {}
    ~Folder() { accessor->Release(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(temp / name) << text; }
    // Leaves only the protected form of a plain source.
    void Protect(const std::string& name)
    {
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
    std::filesystem::rename(c.temp / "y.gse", c.temp / "x.gse");

    GSCLibrary library;
    GSCompileMessageList messages;
    std::unique_ptr<GSTranslationUnit> unit;
    GSTranslationUnit* u = nullptr;

    GSAddSearchPath(a.accessor, CXString(""));
    GSAddSearchPath(b.accessor, CXString(""));
    EXPECT_EQ(Compiled("x.gs", library, u, unit, messages), "FromA");
    EXPECT_EQ(u->identity1, GSCrc32("class FromA {};\n", 16));
    EXPECT_EQ(u->identity2, GSCrc32NoCase("x.gs"));
    GSClearSearchPath();

    GSAddSearchPath(c.accessor, CXString(""));
    EXPECT_EQ(Compiled("X.GS", library, u, unit, messages), "PlainC");
    EXPECT_EQ(u->identity2, GSCrc32NoCase("x.gs")); // names differing in case, one identity
    GSClearSearchPath();
    EXPECT_TRUE(messages.empty());
}

} // namespace
