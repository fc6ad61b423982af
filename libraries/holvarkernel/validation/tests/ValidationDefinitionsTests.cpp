/*
 * Checks the global store of validation definitions against small installations written to
 * temporary folders. A test writes inheritance.txt, kind.txt, container.txt and perhaps some
 * lists, points the store at the folder with SetBasePath, and asks; the first look-up does the
 * reading. Later tests cover failed loads, inheritance, lists, and stores set aside with Keep and
 * brought back with Restore. The store is shared by the whole process, so each test sets its own
 * base path and ends with Free.
 */
#include "TestSupport.h"
#include "containers/TagContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "text/ZelPStringPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Creates the missing folders first. The stream is a temporary, so the file is closed and complete
// when the function returns, and binary mode keeps line ends as given.
void Write(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A small installation: a base, a kind inheriting it, a container type, a
// replaced definition and one value list.
void MakeDefinitions(const vosktest::TempFolder& temp)
{
    // "base" is meant to be inherited: it brings two tags and an interface group whose fields name
    // tags by path. "replaced" is defined again in container.txt with another tag, which shows
    // which file wins.
    Write(temp / "validation/inheritance.txt",
          "base\n{\n  subpossibilities\n  {\n    username\n    {\n      kind \"value\"\n      type \"string\"\n    }\n"
          "    mesh-table\n    {\n      kind \"element\"\n      element-type \"mesh-table\"\n    }\n  }\n"
          "  interface-groups\n  {\n    general\n    {\n      fields\n      {\n        username \"\"\n"
          "        mesh-table/mesh \"\"\n      }\n    }\n  }\n}\n"
          "replaced\n{\n  from-inheritance 1\n}\n");
    // "scenery" is top-level and has just "light" of its own; the rest comes from "base". "plain"
    // has no top-level mark.
    Write(temp / "validation/kind.txt", "scenery\n{\n  top-level 1\n  inherit\n  {\n    base \"\"\n  }\n"
                                        "  subpossibilities\n  {\n    light\n    {\n      kind \"value\"\n"
                                        "      type \"int\"\n    }\n  }\n}\n"
                                        "plain\n{\n  subpossibilities\n  {\n    x\n    {\n    }\n  }\n}\n");
    // "mesh-table" is what the element-type in "base" refers to. "loop-a" and "loop-b" inherit
    // each other.
    Write(temp / "validation/container.txt",
          "mesh-table\n{\n  subpossibilities\n  {\n    mesh\n    {\n      kind \"value\"\n      type \"filepath\"\n"
          "    }\n  }\n}\n"
          "replaced\n{\n  from-container 1\n}\n"
          "loop-a\n{\n  inherit\n  {\n    loop-b \"\"\n  }\n}\nloop-b\n{\n  inherit\n  {\n    loop-a \"\"\n  }\n}\n");
    // The list mixes line ends, has a blank line and ends without a line break, so that splitting
    // it meets each of these.
    Write(temp / "validation/regions.txt", "Australia AU\nGermany\n\nnew zealand NZ\r\nX");
}

Zel::PString P(const char* text)
{
    return Zel::PString(text);
}

} // namespace

TEST(ValidationDefinitions, LookupsAnswerFromTheMergedFiles)
{
    vosktest::TempFolder temp("vosk-validation");
    MakeDefinitions(temp);
    ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
    TagContainer out;
    // The definition from container.txt takes the place of the one from inheritance.txt as a
    // whole; the tags of the two are not merged.
    ASSERT_TRUE(ValidationDefinitions::GetDefinition(P("replaced"), out, false));
    EXPECT_TRUE(out.HasTag(P("from-container")));
    EXPECT_FALSE(out.HasTag(P("from-inheritance")));
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());

    // The last argument asks for a top-level definition. With false an unknown name succeeds with
    // an empty container; with true it fails and leaves out null.
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("undefined"), out, false));
    EXPECT_FALSE(out.IsNull() && out.GetChunk() == nullptr);
    EXPECT_EQ(out.GetTagCount(), 0u);
    EXPECT_FALSE(ValidationDefinitions::GetDefinition(P("undefined"), out, true));
    EXPECT_TRUE(out.IsNull());
    // This one is defined, but being no top-level definition it is refused as well.
    EXPECT_FALSE(ValidationDefinitions::GetDefinition(P("plain"), out, true));
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));

    // A tag counts if a top-level definition has it: "light" belongs to "scenery", while "x" is
    // found in "plain" alone.
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("light")));
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(P("x")));

    // The key of a line is its first word, and its case is ignored.
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("australia")));
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("Germany")));
    // The empty key is found too; the file has a blank line.
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("")));
    // "new zealand NZ" is split at the first space, so its key is "new".
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("new")));
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("X")));
    // "AU" is the second word of its line and so no key.
    EXPECT_FALSE(ValidationDefinitions::ListContains(P("regions.txt"), P("AU")));
    // The name of a list, unlike its keys, is compared with case.
    EXPECT_FALSE(ValidationDefinitions::ListContains(P("Regions.txt"), P("Germany")));
    ValidationDefinitions::Free();
}

TEST(ValidationDefinitions, TagDefinitionsAndInterfaceGroupsFollowInheritance)
{
    vosktest::TempFolder temp("vosk-validation");
    MakeDefinitions(temp);
    ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
    TagContainer scenery, found;
    ValidationDefinitions::GetDefinition(P("scenery"), scenery, false);
    // "scenery" does not define this tag itself; the search has to go on into "base".
    ASSERT_TRUE(ValidationDefinitions::FindTagDefinition(scenery, P("username"), found));
    EXPECT_STREQ(found.GetString(P("type")).TextOrEmpty(), "string");
    // A path is followed step by step: "mesh-table" is found in "base", its element-type leads to
    // the definition in container.txt, and "mesh" is found there.
    ASSERT_TRUE(ValidationDefinitions::FindTagDefinition(scenery, P("mesh-table/mesh"), found));
    EXPECT_STREQ(found.GetString(P("type")).TextOrEmpty(), "filepath");
    // "light" is a plain int value with nothing below it, so the path ends in a failure and not in
    // "mesh" from elsewhere.
    EXPECT_FALSE(ValidationDefinitions::FindTagDefinition(scenery, P("light/mesh"), found));
    EXPECT_FALSE(ValidationDefinitions::FindTagDefinition(scenery, P("nothing"), found));

    TagContainer group;
    // The group is written in "base" and reached through "scenery".
    ASSERT_TRUE(ValidationDefinitions::GetInterfaceGroup(P("scenery"), P("general"), group));
    const TagContainer fields = group.GetSoup(P("fields"));
    // In the file the fields are empty strings. The group handed out has the tag's definition in
    // place of each, so the type can be read from it directly.
    EXPECT_STREQ(fields.GetSoup(P("username")).GetString(P("type")).TextOrEmpty(), "string");
    // The whole path stays the name of the field; it is not split into nested containers.
    EXPECT_STREQ(fields.GetSoup(P("mesh-table/mesh")).GetString(P("type")).TextOrEmpty(), "filepath");

    // A cycle of "inherit" ends instead of recursing for ever.
    TagContainer loop;
    ValidationDefinitions::GetDefinition(P("loop-a"), loop, false);
    EXPECT_FALSE(ValidationDefinitions::FindTagDefinition(loop, P("anything"), found));
    EXPECT_FALSE(ValidationDefinitions::GetInterfaceGroup(P("loop-a"), P("general"), group));
    ValidationDefinitions::Free();
}

TEST(ValidationDefinitions, AFailedLoadKeepsWhatItReadAndRetries)
{
    vosktest::TempFolder temp("vosk-validation");
    MakeDefinitions(temp);
    // inheritance.txt is still there, so "base" can answer although the load as a whole fails.
    std::filesystem::remove(temp / "validation/kind.txt");
    ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
    TagContainer out;
    ValidationDefinitions::GetDefinition(P("base"), out, false);
    EXPECT_TRUE(out.HasTag(P("subpossibilities")));
    // While this is false, the next look-up tries to load again.
    EXPECT_FALSE(ValidationDefinitions::IsLoaded());
    // The missing file comes back without a new SetBasePath, so it is the retry that has to find
    // it.
    MakeDefinitions(temp);
    std::filesystem::create_directories(temp / "validation/subfolder");
    ValidationDefinitions::GetDefinition(P("scenery"), out, false);
    EXPECT_FALSE(ValidationDefinitions::IsLoaded()) << "a subfolder fails the list pass";
    // With the subfolder gone the next look-up loads everything.
    std::filesystem::remove(temp / "validation/subfolder");
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());
    ValidationDefinitions::Free();
}

TEST(ValidationDefinitions, TopLevelTagsFollowInheritanceAndComeFromTheDefinitionsNowLoaded)
{
    vosktest::TempFolder temp("vosk-validation");
    // Writes one definition as text; a null parent or tag leaves that part out.
    const auto block = [](const std::string& name, bool topLevel, const char* parent, const char* tag) {
        std::string text = name + "\n{\n";
        if (topLevel)
            text += "  top-level 1\n";
        if (parent)
            text += std::string("  inherit\n  {\n    ") + parent + " \"\"\n  }\n";
        if (tag)
            text += std::string("  subpossibilities\n  {\n    ") + tag + "\n    {\n    }\n  }\n";
        return text + "}\n";
    };
    // Two levels of inheritance that loop back; a definition that is not
    // top-level, and one it inherits from.
    Write(temp / "validation/inheritance.txt",
          block("base", false, "deep", "username") + block("deep", false, "base", "deep-tag"));
    // "scenery" reaches "deep-tag" by way of "base" and "deep", and the way back from "deep" to
    // "base" must not go on for ever. "only-plain" comes later, in container.txt.
    Write(temp / "validation/kind.txt",
          block("scenery", true, "base", nullptr) + block("plain", false, "only-plain", "x"));
    ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
    // container.txt is missing: the load fails, and what it read answers.
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("deep-tag")));
    EXPECT_FALSE(ValidationDefinitions::IsLoaded());
    // Adds a definition that is top-level in its own right, and so completes the load.
    Write(temp / "validation/container.txt", block("only-plain", true, nullptr, "y"));
    // The tags gathered after the failed load do not include "y", so they must be gathered again
    // and not reused.
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("y"))) << "the full load's top-level definitions";
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("username")));
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("deep-tag")));
    // Inheritance works in one direction: "plain" gets the tags of "only-plain", but a top-level
    // parent does not make the tags of its heir count.
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(P("x")));
    // The names that give a definition its structure are not tags.
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(P("subpossibilities")));

    // Other definitions: nothing of the first ones is kept.
    vosktest::TempFolder other("vosk-validation-other");
    // "base" still has "username" here, but "scenery" no longer inherits it, so the tag must stop
    // counting.
    Write(other / "validation/inheritance.txt", block("base", false, nullptr, "username"));
    Write(other / "validation/kind.txt", block("scenery", true, nullptr, "light"));
    // Written empty and not left out, because a missing file makes the load fail.
    Write(other / "validation/container.txt", "");
    ValidationDefinitions::SetBasePath(CXString(other.Path().c_str()));
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("light")));
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(P("username")));
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(P("deep-tag")));
    ValidationDefinitions::Free();
}

// A kept store answers again once restored, without reading its folder: the
// files are gone by then. The store in its place is dropped, and every switch
// tells threads' copies by a new generation.
TEST(ValidationDefinitions, AKeptStoreComesBackAsItWasRead)
{
    vosktest::TempFolder first("vosk-validation");
    MakeDefinitions(first);
    ValidationDefinitions::SetBasePath(CXString(first.Path().c_str()));
    TagContainer out;
    ASSERT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    ASSERT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("light")));

    // The generation is the number by which a copy can tell which store it was made from.
    uint64_t generation = ValidationDefinitions::Generation();
    const uint64_t firstGeneration = generation;
    EXPECT_FALSE(ValidationDefinitions::IsKeptGeneration(firstGeneration));
    // Takes the store out of its place and hands it to the caller. Its old generation is now known
    // as kept, and the empty place gets another number.
    ValidationDefinitions::KeptStore kept = ValidationDefinitions::Keep();
    ASSERT_TRUE(kept);
    EXPECT_NE(ValidationDefinitions::Generation(), generation);
    EXPECT_TRUE(ValidationDefinitions::IsKeptGeneration(firstGeneration));
    EXPECT_FALSE(ValidationDefinitions::IsLoaded()) << "no store is left in place";
    // With no store and no base path there is nothing to load from, so the look-up fails.
    EXPECT_FALSE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));

    vosktest::TempFolder second("vosk-validation-other");
    Write(second / "validation/inheritance.txt", "");
    // Defines no "scenery", so an answer for that name can come from the first store alone.
    Write(second / "validation/kind.txt", "industry\n{\n  top-level 1\n}\n");
    Write(second / "validation/container.txt", "");
    ValidationDefinitions::SetBasePath(CXString(second.Path().c_str()));
    EXPECT_FALSE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("industry"), out, true));

    // From here on the first store can answer from memory alone.
    std::filesystem::remove_all(first / "validation");
    generation = ValidationDefinitions::Generation();
    EXPECT_NE(generation, firstGeneration);
    // Restore takes the handle over, puts the kept store back and drops the second one. The old
    // generation returns with it, so copies made from this store match again.
    ValidationDefinitions::Restore(std::move(kept));
    EXPECT_EQ(ValidationDefinitions::Generation(), firstGeneration) << "the restored store has its own generation";
    EXPECT_FALSE(ValidationDefinitions::IsKeptGeneration(firstGeneration));
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    EXPECT_TRUE(out.HasTag(P("subpossibilities")));
    EXPECT_FALSE(ValidationDefinitions::GetDefinition(P("industry"), out, true)) << "the second store is gone";
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(P("light")));
    // This is the first question about the list in this test, asked after the file was deleted:
    // the kept store holds the bytes of its lists too.
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("germany")));

    // A store kept before anything was read still reads its folder later;
    // every generation given after a restore is new.
    vosktest::TempFolder third("vosk-validation-third");
    MakeDefinitions(third);
    ValidationDefinitions::SetBasePath(CXString(third.Path().c_str()));
    const uint64_t thirdGeneration = ValidationDefinitions::Generation();
    // The number in place before was the first store's old one, yet the new one is above the
    // second store's. Counting goes on from the highest given, so a number never stands for two
    // stores.
    EXPECT_GT(thirdGeneration, generation);
    // Nothing has been read yet, so what is kept here is a store with just its folder.
    kept = ValidationDefinitions::Keep();
    EXPECT_GT(ValidationDefinitions::Generation(), thirdGeneration);
    ValidationDefinitions::Restore(std::move(kept));
    EXPECT_EQ(ValidationDefinitions::Generation(), thirdGeneration);
    EXPECT_FALSE(ValidationDefinitions::IsLoaded());
    // The restored store still knows its base path and reads the third folder now.
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("plain"), out, false));
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());
    EXPECT_GT(ValidationDefinitions::Generation(), thirdGeneration) << "reading it gives a new one";

    // A kept store dropped without a restore is kept no longer.
    const uint64_t dropped = ValidationDefinitions::Generation();
    kept = ValidationDefinitions::Keep();
    EXPECT_TRUE(ValidationDefinitions::IsKeptGeneration(dropped));
    // Dropping the handle ends the kept store, so copies made from it can no longer become valid
    // again.
    kept.reset();
    EXPECT_FALSE(ValidationDefinitions::IsKeptGeneration(dropped));
    ValidationDefinitions::Free();
}

// A list's file is read with the definitions, but its keys are made only
// when the list is first asked about: a list nobody asks about interns
// nothing, and one asked after its file is gone answers from what was read.
TEST(ValidationDefinitions, AListsKeysAreMadeAtItsFirstQuestionFromTheBytesReadAtTheLoad)
{
    Zel::PStringPool* const pool = Zel::PStringPool::Global();
    ASSERT_NE(pool, nullptr);
    // Asks the pool whether a text is in it. The question adds nothing itself: the unasked key is
    // looked for twice below and stays absent.
    const auto interned = [pool](const std::string& text) {
        return pool->Lookup(text.data(), uint32_t(text.size())) != nullptr;
    };
    vosktest::TempFolder temp("vosk-validation-lists");
    MakeDefinitions(temp);
    // The pool is global and shared with other tests, so these keys have spellings that are
    // unlikely to be in it already.
    Write(temp / "validation/asked.txt", "Asked-First-Key-7q\nAsked-Other-Key-7q ignored\n");
    Write(temp / "validation/unasked.txt", "Unasked-Only-Key-7q\n");
    ValidationDefinitions::SetBasePath(CXString(temp.Path().c_str()));
    TagContainer out;
    ASSERT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    ASSERT_TRUE(ValidationDefinitions::IsLoaded());
    // The load is complete, yet the keys of its lists have not been made.
    EXPECT_FALSE(interned("Asked-Other-Key-7q"));
    EXPECT_FALSE(interned("Unasked-Only-Key-7q"));

    // Every answer about a list from here on must come from the bytes read at the load.
    std::filesystem::remove_all(temp / "validation");
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("asked.txt"), P("asked-first-key-7q")));
    EXPECT_TRUE(interned("Asked-Other-Key-7q")) << "the whole list is split at once";
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("asked.txt"), P("ASKED-OTHER-KEY-7Q")));
    // The word after the key is not a key here either, though the whole file has been split.
    EXPECT_FALSE(ValidationDefinitions::ListContains(P("asked.txt"), P("ignored")));
    // Splitting one list leaves the others alone.
    EXPECT_FALSE(interned("Unasked-Only-Key-7q"));
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("unasked.txt"), P("unasked-only-key-7q")));
    EXPECT_TRUE(ValidationDefinitions::ListContains(P("regions.txt"), P("germany")));
    // A list that was not there at the load contains nothing, and asking about it is no error.
    EXPECT_FALSE(ValidationDefinitions::ListContains(P("missing.txt"), P("germany")));
    ValidationDefinitions::Free();
}

// Stores read one after another answer from their own files' bytes, whether
// a file's text is one read before (in the same installation or another) or
// was changed in place, even to a text of the same length.
TEST(ValidationDefinitions, EachLoadAnswersFromTheBytesItsFilesHoldThen)
{
    vosktest::TempFolder one("vosk-validation-one");
    vosktest::TempFolder two("vosk-validation-two");
    // Overwrites the three files of a folder. The "base" definition is the same in all
    // installations, so its text has been read before from the second case on.
    const auto install = [](const vosktest::TempFolder& folder, const char* kind, const char* container) {
        Write(folder / "validation/inheritance.txt", "base\n{\n  shared 1\n}\n");
        Write(folder / "validation/kind.txt", kind);
        Write(folder / "validation/container.txt", container);
    };
    // "defined" must be answered after the row's files are loaded; "undefined" is a name from
    // another row's text. Rows three and four change folder one in place, "alpha" to "bravo" and
    // then "table-a" to "table-c", with the lengths unchanged, so neither path nor size shows the
    // change.
    struct Case
    {
        const vosktest::TempFolder* folder;
        const char* kind;
        const char* container;
        const char* defined;
        const char* undefined;
    } cases[] = {
        {&one, "alpha\n{\n  top-level 1\n}\n", "table-a\n{\n}\n", "alpha", "bravo"},
        {&two, "alpha\n{\n  top-level 1\n}\n", "table-b\n{\n}\n", "table-b", "table-a"},
        {&one, "bravo\n{\n  top-level 1\n}\n", "table-a\n{\n}\n", "bravo", "alpha"},
        {&one, "bravo\n{\n  top-level 1\n}\n", "table-c\n{\n}\n", "table-c", "table-a"},
        {&two, "alpha\n{\n  top-level 1\n}\n", "table-b\n{\n}\n", "alpha", "bravo"},
    };
    for (const Case& c : cases) {
        install(*c.folder, c.kind, c.container);
        // Setting the path again starts a new store, even if it is the folder of the row before.
        ValidationDefinitions::SetBasePath(CXString(c.folder->Path().c_str()));
        TagContainer out;
        uint64_t generation = 0;
        EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("base"), out, false)) << c.defined;
        EXPECT_EQ(out.GetInt("shared", 0), 1) << c.defined;
        EXPECT_TRUE(ValidationDefinitions::GetDefinition(P(c.defined), out, false)) << c.defined;
        EXPECT_TRUE(out.IsAssigned()) << c.defined;
        // Copies all definitions into one container, with their names as tags, which makes
        // leftovers of an earlier load visible.
        EXPECT_TRUE(ValidationDefinitions::CopyAllLoaded(out, generation));
        EXPECT_TRUE(out.HasTag(P(c.defined))) << c.defined;
        EXPECT_FALSE(out.HasTag(P(c.undefined))) << c.defined;
        // One each from the three files: "base", the kind and the container.
        EXPECT_EQ(out.GetTagCount(), 3u) << c.defined;
    }
    ValidationDefinitions::Free();
}

TEST(ValidationDefinitions, TheInstallationsDefinitionsLoad)
{
    // This test reads the real definitions from the resources folder given at build time, so it
    // also fails if one of those files is missing or cannot be loaded.
    ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
    TagContainer out;
    EXPECT_TRUE(ValidationDefinitions::GetDefinition(P("scenery"), out, true));
    EXPECT_TRUE(ValidationDefinitions::IsLoaded());
    ValidationDefinitions::Free();
}
