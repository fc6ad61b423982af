/*
 * Exercises the handling of texture sources, first in folders on disk and then in file tables held
 * as nested TagContainers. A texture description names the images it is built from, and the
 * functions under test follow those names to collect, delete or strip the sources. The first test
 * goes from collecting to deleting on one folder, and the second applies the file table steps one
 * after another to one container.
 */
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "packages/KOBSourceTextures.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace packagetest;

namespace {

TagContainer Raw(std::initializer_list<std::pair<const char*, std::string>> files)
{
    TagContainer container = TagContainer::MakeNew();
    for (const auto& [name, bytes] : files)
        container.SetRawData(Zel::PString(name), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    return container;
}

// Lists the names of one level in container order. A nested container appears as a single name, so
// its contents need a call of their own.
std::vector<std::string> Names(const TagContainer& files)
{
    std::vector<std::string> names;
    files.ForEachTag([&](const TagView& tag) { names.emplace_back(tag.NameText()); });
    return names;
}

} // namespace

TEST(SourceTextures, DescriptionsNameTheirImagesBelowTheirFolderInAnyKeyCase)
{
    vosktest::TempFolder temp("vosk-source-textures");
    HolvarAccessorServices::Install();
    WriteFile(temp / "asset/tex/wall.texture.txt", "Primary=Wall.TGA\r\nAlpha=..\\masks\\wall_a.tga\r\n");
    WriteFile(temp / "asset/tex/floor.texture.txt", "primary=Floor.bmp\nTint=3\n");
    WriteFile(temp / "asset/tex/wall.tga", "x");
    WriteFile(temp / "asset/body.im", "x");
    const auto asset = Folder(temp / "asset");
    SourceTextureSet found;
    ResultsLog log;
    KOBFindSourceTextures(asset.Get(), CXString(), &log, found);
    // Names come back in lower case with forward slashes, and ..\masks is resolved from tex to
    // masks. The set also holds wall_a.tga and floor.bmp, which were never written to disk, while
    // Tint=3 and body.im add nothing.
    EXPECT_EQ(found, (SourceTextureSet{"masks/wall_a.tga", "tex/floor.bmp", "tex/floor.texture.txt",
                                       "tex/wall.texture.txt", "tex/wall.tga"}));
    EXPECT_EQ(log.GetEntryCount(), 0u);

    SourceTextureSet spaced;
    const std::string text = "Primary = x.tga\nAlpha=y.tga\n";
    KOBCollectTextureSourceFiles(text.data(), text.size(), CXString("a"), spaced);
    // A space before the equals sign keeps the Primary line from being recognised, so Alpha alone
    // yields an image, placed below the given folder a.
    EXPECT_EQ(spaced, (SourceTextureSet{"a/y.tga"}));

    // Only the first 16 KiB of a description are read.
    SourceTextureSet cut;
    // The newlines fill the read limit exactly, which puts the Primary line just past it. The
    // description itself is still listed.
    const std::string big = std::string(kKOBTextureDescriptionReadLimit, '\n') + "Primary=late.tga\n";
    WriteFile(temp / "big/late.texture.txt", big);
    KOBFindSourceTextures(Folder(temp / "big").Get(), CXString(), nullptr, cut);
    EXPECT_EQ(cut, (SourceTextureSet{"late.texture.txt"}));

    // Two of the collected images do not exist on disk, and deleting them must not add a log
    // entry.
    KOBDeleteSourceTextures(asset.Get(), CXString(), &log);
    EXPECT_EQ(Tree(temp / "asset"), (std::map<std::string, std::string>{{"body.im", "x"}}));
    EXPECT_EQ(log.GetEntryCount(), 0u) << Dump(log);
}

TEST(SourceTextures, FilesContainersLoseConfigsCompiledTexturesAndSources)
{
    TagContainer files = Raw({{"config.txt", "c"}, {"config.chump", "c"}, {"a.texture", "t"},
                              {"a.texture.txt", "Primary=a.tga\n"}, {"b.texture", "t"}, {"a.tga", "i"}});
    TagContainer sub = Raw({{"config.txt", "kept"}, {"c.texture", "t"}, {"c.texture.txt", "PRIMARY=c.bmp\n"},
                            {"c.bmp", "i"}});
    files.SetSoup(Zel::PString("art"), sub);

    KOBRemoveConfigFileEntries(files);
    // A compiled texture goes when its description sits beside it: a.texture is dropped and
    // b.texture stays. This has to precede the stripping below, which removes the descriptions
    // that tell the two apart.
    KOBDropCompiledTextures(files);
    EXPECT_EQ(Names(files), (std::vector<std::string>{"a.texture.txt", "b.texture", "a.tga", "art"}));
    EXPECT_EQ(Names(files.GetSoup(Zel::PString("art"))),
              (std::vector<std::string>{"config.txt", "c.texture.txt", "c.bmp"}));

    // Works on nested levels too, and the upper-case PRIMARY key still leads to c.bmp. The
    // config.txt inside art survives, as config entries were removed from the top level alone.
    KOBStripSourceTexturesFromFileTable(files, nullptr);
    EXPECT_EQ(Names(files), (std::vector<std::string>{"b.texture", "art"}));
    EXPECT_EQ(Names(files.GetSoup(Zel::PString("art"))), (std::vector<std::string>{"config.txt"}));

    TagContainer tree = Raw({{"x.txt", "x"}});
    tree.SetSoup(Zel::PString("art"), Raw({{"body.im", "b"}}));
    // An absent leaf, a path that runs through a plain entry and an empty path each report false.
    // A backslash works as a separator in the successful call.
    EXPECT_FALSE(KOBRemoveFileTableEntry(tree, CXString("art/missing.im")));
    EXPECT_FALSE(KOBRemoveFileTableEntry(tree, CXString("x.txt/inner")));
    EXPECT_FALSE(KOBRemoveFileTableEntry(tree, CXString()));
    EXPECT_TRUE(KOBRemoveFileTableEntry(tree, CXString("art\\body.im")));
    EXPECT_EQ(tree.GetSoup(Zel::PString("art")).GetTagCount(), 0u);
}
