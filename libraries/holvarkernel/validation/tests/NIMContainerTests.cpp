/*
 * Checks the container walk, the manager's look-up of definitions and the two validation passes
 * against small definitions kept here as text, so that an expected finding can be traced to a few
 * lines. An Installation puts such texts into the definition store, a Container tied to a
 * DataManager walks a configuration, and findings gather in the manager's error handler or, for
 * the entry functions, in a log. The store is shared by all managers, so an Installation has to be
 * there before a look-up. The second pass works on the tree the first one built, hence the fixed
 * order of the two calls.
 */
#include "ValidationFixtures.h"
#include "container/NIMContainer.h"
#include "definitions/ValidationDefinitions.h"
#include "entry/NIMAssetValidator.h"
#include "entry/NIMValidateAsset.h"
#include "entry/NIMValidationServices.h"
#include "kuid/KUIDSet.h"
#include "findings/NIMErrorHandler.h"
#include "manager/NIMDataManager.h"
#include "tags/NIMTag.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using nimtest::Soup;

namespace {

// The shared bases. "parent" inherits "grand" and both name the validator "uniquenames" with a
// different "from", which shows whose entry wins. "light" has a default and a range of 1 to 10
// that several tests use, and the two loop definitions inherit each other.
const char* const kInheritance = R"(grand
{
  validation
  {
    uniquenames
    {
      from "grand"
    }
  }
  subpossibilities
  {
    username
    {
      kind "value"
      type "string"
    }
    kuid
    {
      kind "value"
      type "kuid"
    }
    kind
    {
      kind "value"
      type "string"
    }
    holvar-build
    {
      kind "value"
      type "float"
    }
  }
}
parent
{
  inherit
  {
    grand ""
  }
  validation
  {
    uniquenames
    {
      from "parent"
    }
  }
  subpossibilities
  {
    light
    {
      kind "value"
      type "int"
      default "parent"
      validation
      {
        range
        {
          min 1
          max 10
        }
      }
    }
  }
}
loop-a
{
  inherit
  {
    loop-b ""
  }
}
loop-b
{
  inherit
  {
    loop-a ""
  }
}
)";

// The kinds an asset may name. In "scenery" the tag "name" is compulsory, "late" becomes obsolete
// at its stated 3.5, and "early" states no version, for which the tests expect 2.6. "ownvalidator"
// has its own "uniquenames" besides the inherited ones, and "looping" leads into the cycle.
const char* const kKinds = R"(scenery
{
  top-level 1
  inherit
  {
    parent ""
  }
  subpossibilities
  {
    mesh-table
    {
      kind "element"
      element-type "mesh-table"
    }
    name
    {
      kind "value"
      type "string"
      compulsory 1
    }
    optional
    {
      kind "value"
      type "string"
      default "dflt"
    }
  }
  obsolete-tag
  {
    late
    {
      kind "value"
      type "int"
      obsolete-version 3.5
    }
    early
    {
    }
  }
}
ownvalidator
{
  top-level 1
  inherit
  {
    parent ""
  }
  validation
  {
    uniquenames
    {
      from "own"
    }
  }
}
looping
{
  top-level 1
  inherit
  {
    loop-a ""
  }
}
)";

// A "mesh-table" lists no names: its "array-element" stands for a child of any name, and
// "container-type0" sends that child to the "mesh" definition.
const char* const kContainers = R"(mesh-table
{
  array-element
  {
    container-type0 "mesh"
  }
}
mesh
{
  subpossibilities
  {
    mesh
    {
      kind "value"
      type "filepath"
    }
  }
}
)";

// One walk with all it needs. The order of the fields matters: the definitions are in place before
// the manager, and the root, which points to the manager, is made last and destroyed first.
struct ValidationRun
{
    nimtest::Installation installation{kInheritance, kKinds, kContainers};
    NIMLib::DataManager manager;
    NIMLib::Container root{&manager};

    // Counts the entries whose text contains the key anywhere, so a key that begins a longer one
    // would count both.
    size_t Count(const char* key) const
    {
        size_t n = 0;
        for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries())
            n += entry->text.View().find(key) != std::string_view::npos;
        return n;
    }
};

// Copies into a std::string, so that checks compare characters and a failure prints the text.
std::string Text(const Zel::PString& s)
{
    return s.TextOrEmpty();
}

} // namespace

// Two levels name the same validator for "scenery", three for "ownvalidator". A count of 1 shows
// that entries of one name replace each other and do not pile up.
TEST(NIMContainer, ValidatorsOfTwoLevelsOfInheritBindOnceWithTheInheritedParameters)
{
    struct Case
    {
        const char* kind;
        const char* from;
    };
    // The parent's entry replaces the grandparent's, and an inherited entry
    // replaces the definition's own.
    for (const Case& c : {Case{"scenery", "parent"}, Case{"ownvalidator", "parent"}}) {
        ValidationRun run;
        ASSERT_TRUE(run.root.ValidateRoot(Soup(std::string("kind \"") + c.kind + "\"\nname \"x\"\n"))) << c.kind;
        ASSERT_EQ(run.root.GetContainerValidatorCount(), 1u) << c.kind;
        EXPECT_EQ(Text(run.root.GetContainerValidatorParams(0).GetString("from")), c.from) << c.kind;
        // The inherited names run from the nearest outwards, and the kind itself is not among
        // them.
        ASSERT_EQ(run.root.GetInheritedDefinitionNames().size(), 2u);
        EXPECT_EQ(Text(run.root.GetInheritedDefinitionNames()[0]), "parent");
        EXPECT_EQ(Text(run.root.GetInheritedDefinitionNames()[1]), "grand");
        EXPECT_TRUE(run.root.IsRoot());
    }
}

// The chain is looping, loop-a, loop-b and loop-a again. The walk has to stop at the repeated
// name, and the single finding does not make the result false.
TEST(NIMContainer, ACycleOfInheritIsOneFinding)
{
    ValidationRun run;
    EXPECT_TRUE(run.root.ValidateRoot(Soup("kind \"looping\"\n")));
    EXPECT_EQ(run.Count("$nim_container_inheritcycle"), 1u);
}

TEST(NIMContainer, TheWalkMakesTagsChildrenAndFindingsFromTheDefinition)
{
    ValidationRun run;
    // Drops anything reported so far, so that the counts below belong to this one walk.
    run.manager.GetErrors().Clear();
    // Each line provokes one outcome: "optional" overrides its default, "light" is empty, "stray"
    // has no definition, "late" is still allowed at 3.4, and the compulsory "name" is left out.
    ASSERT_TRUE(run.root.ValidateRoot(Soup("kind \"Scenery\"\nholvar-build 3.4\nkuid <kuid:12:34>\noptional \"mine\"\n"
                                           "light \"\"\nmesh-table\n{\n  default\n  {\n    mesh \"a.im\"\n  }\n}\n"
                                           "stray\n{\n}\nlate 1\n")));
    // The configuration says "Scenery"; the container goes by the lower-case name, which "light"
    // takes over as its value below.
    EXPECT_EQ(Text(run.root.GetName()), "scenery");
    // Key tags lead.
    ASSERT_GE(run.root.GetTags().size(), 4u);
    // "kuid" stands third in the configuration, after the kind and the build, yet comes first
    // here.
    EXPECT_EQ(Text(run.root.GetTags()[0]->GetName()), "kuid");
    // Configured tags discard their default tags; "username" keeps its own.
    ASSERT_EQ(run.root.GetDefaultTags().size(), 1u);
    EXPECT_EQ(Text(run.root.GetDefaultTags()[0]->GetName()), "username");
    bool sawLight = false;
    for (const NIMLib::Tag* tag : run.root.GetTags()) {
        if (Text(tag->GetName()) == "light") {
            sawLight = true;
            EXPECT_EQ(Text(tag->GetValue()), "scenery")
                << "an empty value takes the default, \"parent\" the owner's name";
            // This is the "range" validator, which reaches the tag through the inherited "parent"
            // definition.
            EXPECT_EQ(tag->GetValidatorCount(), 1u);
            EXPECT_EQ(tag->GetDataType(), NIMLib::DataTypeInt);
        }
    }
    // Without the flag the checks in the loop would pass unseen if no tag were called "light".
    EXPECT_TRUE(sawLight);
    ASSERT_EQ(run.root.GetChildren().size(), 1u);
    const NIMLib::Container* table = run.root.GetChildren()[0];
    EXPECT_EQ(Text(table->GetName()), "mesh-table");
    EXPECT_EQ(table->GetIndex(), 0);
    // At 3.4 "late" is still a subpossibility; "early" is obsolete.
    EXPECT_EQ(run.Count("$nim_container_nodefinition"), 1u) << "stray";
    EXPECT_EQ(run.Count("$nim_container_missingtag"), 1u) << "name";
    EXPECT_EQ(run.Count("$nim_obsolete_asset"), 1u);
    ASSERT_EQ(run.root.GetObsoleteTagNames().size(), 1u);
    EXPECT_EQ(Text(run.root.GetObsoleteTagNames()[0]), "early");
}

TEST(NIMContainer, ObsoleteTagsChangeAtTheirBuild)
{
    struct Case
    {
        const char* build;
        size_t obsolete;
    };
    // One build on each side of both limits: at 2.59 neither tag is obsolete, at 2.6 and at 3.4
    // only "early" is, and at 3.5 "late" joins it.
    for (const Case& c : {Case{"3.4", 1}, Case{"3.5", 2}, Case{"2.59", 0}, Case{"2.6", 1}}) {
        ValidationRun run;
        run.root.ValidateRoot(Soup(std::string("kind \"scenery\"\nname \"n\"\nholvar-build ") + c.build + "\n"));
        EXPECT_EQ(run.root.GetObsoleteTagNames().size(), c.obsolete) << c.build;
    }
}

TEST(NIMContainer, BuildHundredthsOfAnyNumberStayWithinTheirRange)
{
    struct Case
    {
        float build;
        int32_t hundredths;
    };
    // A float outside the range of int, or one that is not a number, has no defined conversion in
    // C++, so such builds need fixed answers: the nearest int limit, or 0 for NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The finite rows show the rounding. 2.59 as a float lies just below 2.59, so a bare cut of
    // the exact product would give 258, not 259. For -1.0, -100 plus a half is -99.5, which cut
    // towards zero gives -99. The last row, 1e7, gives 1000000000, which still fits below the
    // limit of 2147483647.
    for (const Case& c : {Case{3.5f, 350}, Case{2.59f, 259}, Case{-1.0f, -99}, Case{8.19855e20f, INT32_MAX},
                          Case{inf, INT32_MAX}, Case{-inf, INT32_MIN}, Case{-3e9f, INT32_MIN}, Case{nan, 0},
                          Case{1e7f, 1000000000}}) {
        EXPECT_EQ(NIMLib::Container::BuildHundredths(c.build), c.hundredths) << c.build;
    }
}

// One manager validates asset after asset: the obsolete tags one asset's
// build still allows never reach the definitions the next asset is checked
// against, whether the manager shares copies from the store or its own.
TEST(NIMContainer, ObsoleteTagsOneAssetAllowsAreNotAllowedForTheNext)
{
    struct Case
    {
        const char* build;
        size_t obsolete;
        // The underscore keeps the name apart from the C++ keyword.
        size_t template_;
    };
    // "early" is a subpossibility below 2.6 (an empty one, so a template
    // finding) and an obsolete tag from 2.6 on.
    const Case cases[] = {{"2.59", 0, 1}, {"3.4", 1, 0}, {"2.59", 0, 1}, {"3.4", 1, 0}};
    for (bool cached : {false, true}) {
        nimtest::Installation installation{kInheritance, kKinds, kContainers};
        NIMLib::DataManager manager;
        manager.UseCachedDefinitions(cached);
        // The two builds alternate, so each is checked after the other. If the 2.59 run had added
        // "early" to a definition that is used again, the 3.4 run would no longer report it as
        // obsolete.
        for (const Case& c : cases) {
            // Needed because the counts below read the manager's own error list, which would
            // otherwise still hold the last asset's findings. The previous root is already gone at
            // this point.
            manager.Reset();
            NIMLib::Container root(&manager);
            root.ValidateRoot(Soup(std::string("kind \"scenery\"\nname \"n\"\nholvar-build ") + c.build +
                                   "\nearly\n{\n}\n"));
            size_t obsolete = 0, template_ = 0;
            for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries()) {
                obsolete += entry->text.View().find("$nim_container_obsoletetag") != std::string_view::npos;
                template_ += entry->text.View().find("$nim_container_errorintemplate") != std::string_view::npos;
            }
            EXPECT_EQ(obsolete, c.obsolete) << c.build << " cached " << cached;
            EXPECT_EQ(template_, c.template_) << c.build << " cached " << cached;
        }
    }
}

// A manager's shared copies follow the store: once it is replaced, the next
// look-up of a name answers from the new one.
TEST(NIMDataManager, SharedDefinitionsFollowAReplacedStore)
{
    // Made before the first store and kept through all three, so a definition remembered from one
    // store would show up as a wrong answer in the next.
    NIMLib::DataManager manager;
    struct Case
    {
        const char* subpossibility;
        bool topLevel;
    };
    for (const Case& c : {Case{"a", true}, Case{"b", false}, Case{"c", true}}) {
        nimtest::Installation installation(
            "", std::string("first\n{\n  top-level ") + (c.topLevel ? "1" : "0") + "\n  subpossibilities\n  {\n    " +
                    c.subpossibility + "\n    {\n    }\n  }\n}\n",
            "");
        // The second round meets whatever the first one left behind and has to give the same
        // answers.
        for (int again = 0; again < 2; ++again) {
            TagContainer out;
            EXPECT_TRUE(manager.GetDefinition(Zel::PString("first"), out, false)) << c.subpossibility;
            EXPECT_TRUE(out.GetSoup("subpossibilities").HasTag(c.subpossibility)) << c.subpossibility;
            // A count of 1 rules out a mix of stores: a leftover "a" beside "b" would make it 2.
            EXPECT_EQ(out.GetSoup("subpossibilities").GetTagCount(), 1u) << c.subpossibility;
            TagContainer top;
            // With true as the last argument only a top-level definition is found; for the store
            // with "top-level 0" the call is false and the container stays unassigned.
            EXPECT_EQ(manager.GetDefinition(Zel::PString("first"), top, true), c.topLevel) << c.subpossibility;
            EXPECT_EQ(top.IsAssigned(), c.topLevel) << c.subpossibility;
            TagContainer unknown;
            // With false as the last argument an unknown name is no failure: the call is true and
            // the result is empty.
            EXPECT_TRUE(manager.GetDefinition(Zel::PString("undefined"), unknown, false));
            EXPECT_EQ(unknown.GetTagCount(), 0u);
        }
    }
}

// While the store stays the same, the managers of one thread share one copy
// of a definition (each run no longer copies it again); another thread's
// manager makes its own.
TEST(NIMDataManager, ManagersOfOneThreadShareOneCopyOfADefinition)
{
    nimtest::Installation installation("", "first\n{\n  top-level 1\n}\n", "");
    const Zel::PString name("first");
    TagContainer a, b, other;
    {
        // This manager is gone before the next one is made, so the second look-up can only get the
        // same copy from something that outlives both.
        NIMLib::DataManager manager;
        ASSERT_TRUE(manager.GetDefinition(name, a, true));
    }
    {
        NIMLib::DataManager manager;
        ASSERT_TRUE(manager.GetDefinition(name, b, false));
    }
    ASSERT_TRUE(a.IsAssigned());
    // Compares the storage itself, not the contents, which would be equal for two separate copies
    // as well. One copy serves both values of the last argument.
    EXPECT_EQ(a.GetChunk(), b.GetChunk());
    // Joined at once, so "other" is written before this thread reads it and the two never touch it
    // together.
    std::thread([&] {
        NIMLib::DataManager manager;
        EXPECT_TRUE(manager.GetDefinition(name, other, false));
    }).join();
    ASSERT_TRUE(other.IsAssigned());
    // "a" still holds its chunk, so the address cannot have been used again, and a different one
    // means a separate copy.
    EXPECT_NE(other.GetChunk(), a.GetChunk());
    EXPECT_EQ(other.GetInt("top-level", 0), 1);
}

// A thread keeps copies of the definitions it looked up, not of every name
// it asked for: an asset's misspelt tags would stay interned for as long as
// the thread and the definitions last.
TEST(NIMDataManager, AThreadKeepsNothingForAnUnknownName)
{
    nimtest::Installation installation("", "first\n{\n  top-level 1\n}\n", "");
    const Zel::PString known("first");
    const Zel::PString unknown("no-such-definition");
    // Taken before any look-up, as the baseline to return to; it includes the reference held by
    // "unknown" itself.
    const int32_t unknownHeld = unknown.Entry()->Count();
    for (int round = 0; round < 2; ++round) {
        NIMLib::DataManager manager;
        TagContainer out;
        EXPECT_TRUE(manager.GetDefinition(unknown, out, false)) << round;
        EXPECT_TRUE(out.IsAssigned()) << round;
        EXPECT_EQ(out.GetTagCount(), 0u) << round;
        // "out" is still assigned from the look-up above, so this also shows that a failed one
        // clears its result.
        EXPECT_FALSE(manager.GetDefinition(unknown, out, true)) << round;
        EXPECT_FALSE(out.IsAssigned()) << round;
        EXPECT_TRUE(manager.GetDefinition(known, out, true)) << round;
        EXPECT_EQ(out.GetInt("top-level", 0), 1) << round;
    }
    // The managers and their results are destroyed by now, so a higher count would mean that the
    // thread kept the name.
    EXPECT_EQ(unknown.Entry()->Count(), unknownHeld) << "the name is held by nobody else";
}

// A thread's copies of a store kept aside serve again once it is put back,
// however many stores came and went meanwhile; the copies of a store that
// was replaced, not kept, are let go at once.
TEST(NIMDataManager, CopiesOfAKeptStoreServeAgainOnceItIsRestored)
{
    // The version number in the definition tells which store gave an answer.
    const auto installation = [](int version) {
        return std::make_unique<nimtest::Installation>(
            "", "first\n{\n  top-level 1\n  version " + std::to_string(version) + "\n}\n", "");
    };
    // Making an Installation also puts it in use, as the other tests rely on. With four of them
    // made in advance, each step below picks its store through "use".
    std::vector<std::unique_ptr<nimtest::Installation>> installations;
    for (int version = 0; version < 4; ++version)
        installations.push_back(installation(version));
    const auto use = [&](int version) {
        ValidationDefinitions::SetBasePath(CXString(installations[size_t(version)]->Folder().Path().c_str()));
    };
    const Zel::PString name("first");
    // A new manager for each look-up, so a chunk met twice comes from the thread's copies. The
    // returned container holds one reference of its own.
    const auto look = [&name](int version) {
        NIMLib::DataManager manager;
        TagContainer out;
        EXPECT_TRUE(manager.GetDefinition(name, out, true)) << version;
        EXPECT_EQ(out.GetInt("version", -1), version);
        return out;
    };

    use(0);
    const TagContainer kept = look(0);
    ValidationDefinitions::KeptStore aside = ValidationDefinitions::Keep();
    // Version 1 comes round twice, the second time after it was replaced. "kept" holds its chunk
    // all along, so none of these copies can land on the same address.
    for (int version : {1, 2, 3, 1}) {
        use(version);
        EXPECT_NE(look(version).GetChunk(), kept.GetChunk()) << version;
    }
    ValidationDefinitions::Restore(std::move(aside));
    EXPECT_EQ(look(0).GetChunk(), kept.GetChunk()) << "the kept store's copy serves again";

    // Not kept: a replaced store's copy is held by its last user alone.
    use(1);
    const TagContainer replaced = look(1);
    // The two references are "replaced" and the thread's own copy.
    EXPECT_EQ(replaced.GetChunk()->GetRefCount(), 2) << "the thread shares the copy";
    use(2);
    // This look-up belongs to the check: the count is read once the thread has met the new store,
    // and by then only "replaced" may hold the old copy.
    look(2);
    EXPECT_EQ(replaced.GetChunk()->GetRefCount(), 1) << "the copy is let go";

    // Nor is a kept store's copy held once the store is dropped unrestored.
    aside = ValidationDefinitions::Keep();
    use(3);
    const TagContainer dropped = look(3);
    // Puts store 3 aside; the assignment also gives up store 2, which the handle held until now.
    aside = ValidationDefinitions::Keep();
    use(1);
    look(1);
    EXPECT_EQ(dropped.GetChunk()->GetRefCount(), 2) << "kept aside, the copy stays";
    // Drops store 3 without restoring it. After the next switch and look-up the thread has no
    // reason to hold its copy, and the count goes from 2 to 1.
    aside.reset();
    use(0);
    look(0);
    EXPECT_EQ(dropped.GetChunk()->GetRefCount(), 1);
}

TEST(NIMContainer, SubDefinitionsAndContainerTypes)
{
    ValidationRun run;
    const TagContainer definition = Soup("subpossibilities\n{\n  string-table\n  {\n    kind \"x\"\n  }\n"
                                         "  numbered\n  {\n    numarray 1\n  }\n}\n");
    TagContainer out;
    // A language ending is accepted: "string-table-de" is not listed and gets the definition of
    // "string-table".
    EXPECT_TRUE(run.root.FindSubDefinition(definition, "string-table-de", &run.root, out));
    EXPECT_EQ(Text(out.GetString("kind")), "x");
    // "out" still holds the "string-table" definition here, so the empty result also shows that
    // the old content is replaced.
    EXPECT_TRUE(run.root.FindSubDefinition(definition, "smoke1", &run.root, out));
    EXPECT_EQ(out.GetTagCount(), 0u) << "an undefined smoke definition is empty";
    // An entry marked "numarray" answers for names that are numbers, whatever its own name; "x" is
    // no number and finds nothing.
    for (const char* name : {"0", "7"}) {
        EXPECT_TRUE(run.root.FindSubpossibility(out, definition, name)) << name;
        EXPECT_TRUE(out.GetBool("numarray", false)) << name;
    }
    EXPECT_FALSE(run.root.FindSubpossibility(out, definition, "x"));
    const TagContainer elements = Soup("array-element\n{\n  kind \"any\"\n}\n");
    // An "array-element" answers for a name that is listed nowhere.
    EXPECT_TRUE(run.root.FindSubpossibility(out, elements, "whatever"));
    EXPECT_EQ(Text(out.GetString("kind")), "any");

    const TagContainer types =
        Soup("container-type0 \"chunky-track\"\ncontainer-type1 \"track\"\ncontainer-type2 \"\"\n");
    struct Case
    {
        const char* kind;
        const char* chosen;
    };
    // An exact match has no priority: "track" gets "chunky-track", number 0, though "track" itself
    // is number 1. An empty kind and one that fits no entry get number 0 too.
    for (const Case& c : {Case{"track", "chunky-track"}, Case{"", "chunky-track"}, Case{"bridge", "chunky-track"}})
        EXPECT_EQ(Text(run.root.SelectContainerType(types, c.kind)), c.chosen) << c.kind;
    // Here number 0 is empty. An empty kind passes over it and takes "a-track", "mesh" is found at
    // number 2, and "none", which fits no entry, ends with an empty name.
    const TagContainer later = Soup("container-type0 \"\"\ncontainer-type1 \"a-track\"\ncontainer-type2 \"mesh\"\n");
    EXPECT_EQ(Text(run.root.SelectContainerType(later, "mesh")), "mesh");
    EXPECT_EQ(Text(run.root.SelectContainerType(later, "")), "a-track");
    EXPECT_EQ(Text(run.root.SelectContainerType(later, "none")), "");
}

TEST(NIMContainer, KeyTagsMoveToTheFrontInTheirOrder)
{
    ValidationRun run;
    NIMLib::Container& c = run.root;
    // The container owns the tags it makes, so the test deletes none of them. "KUID" and "kuid"
    // are there to show that case does not matter for key tags.
    for (const char* name : {"a", "KUID", "b", "username", "kuid"})
        c.AddTag(c.NewTag(0, &c, name));
    // Adding a tag only notes it as a key tag; the order changes in the call below.
    EXPECT_EQ(c.GetKeyTags().size(), 3u);
    c.MoveKeyTagsToFront();
    std::string order;
    for (const NIMLib::Tag* tag : c.GetTags())
        order += Text(tag->GetName()) + " ";
    // The key tags keep the order in which they were added, and so do the others behind them.
    EXPECT_EQ(order, "KUID username kuid a b ");
    // The move uses up the list of key tags, so a second call would find none to move.
    EXPECT_TRUE(c.GetKeyTags().empty());
}

TEST(NIMContainer, TagValidatorsAllRunAndReportToTheRun)
{
    ValidationRun run;
    // 5 lies within the inherited range of 1 to 10 and 11 does not. One number out of range fails
    // the whole value, with a single finding.
    ASSERT_TRUE(run.root.ValidateRoot(Soup("kind \"scenery\"\nname \"n\"\nlight \"5, 11\"\n")));
    NIMLib::Tag* light = nullptr;
    for (NIMLib::Tag* tag : run.root.GetTags())
        light = Text(tag->GetName()) == "light" ? tag : light;
    ASSERT_NE(light, nullptr);
    // Removes what the walk itself reported; the validators were bound there but run only in the
    // call below.
    run.manager.GetErrors().Clear();
    EXPECT_FALSE(light->RunValidators());
    ASSERT_EQ(run.manager.GetErrors().GetEntries().size(), 1u);
    EXPECT_EQ(run.manager.GetErrors().GetEntries()[0]->text.View(), "$nim_val_notwithinrange");
}

TEST(NIMValidateAsset, TheFirstPassLogsWithTheAssetAsSubject)
{
    struct Case
    {
        const char* config;
        bool valid;
        // Null when the log has to stay empty.
        const char* finding;
        int32_t level;
    };
    const Case cases[] = {
        {"kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 3.5\nname \"n\"\nlight 5\n", true, nullptr, 0},
        {"kuid <kuid:12:34>\nname \"n\"\n", false, "$nim_container_nokindtag", 3},
        {"kuid <kuid:12:34>\nkind \"nothing\"\n", false, "$nim_container_nokinddefinition", 3},
        {"kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 4.21\n", false, "$nim_future_asset", 3},
        // A build past any hundredths an int holds is a future one, not undefined.
        {"kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 819855000000000000000\n", false, "$nim_future_asset",
         3},
        {"kuid <kuid:12:34>\nkind \"Water\"\n", true, "$nim_obsolete_water", 2},
    };
    for (const Case& c : cases) {
        nimtest::Installation installation(kInheritance, kKinds, kContainers);
        nimtest::AssetFolder asset;
        asset.Put("config.txt", c.config);
        NIMLib::DataManager manager;
        NIMLib::Container root(&manager);
        nimtest::CollectingLog log;
        EXPECT_EQ(NIMLib::ValidateAssetConfigFile(asset.Accessor(), CXString("config.txt"), log, root), c.valid)
            << c.config;
        // Ends the row here, since the checks below need an entry to look at.
        if (!c.finding) {
            EXPECT_TRUE(log.entries.empty()) << c.config << (log.entries.empty() ? "" : log.entries[0].text);
            continue;
        }
        ASSERT_FALSE(log.entries.empty()) << c.config;
        // Only the last entry is compared; others may come before it.
        EXPECT_EQ(log.entries.back().text, c.finding) << c.config;
        EXPECT_EQ(log.entries.back().level, c.level) << c.config;
        EXPECT_EQ(log.entries.back().subject, KUID(12, 34, 0)) << c.config;
    }
}

TEST(NIMValidateAsset, AnUnreadableOrEmptyConfigurationIsFalseAndLogsNothing)
{
    nimtest::Installation installation(kInheritance, kKinds, kContainers);
    nimtest::AssetFolder asset;
    asset.Put("config.txt", "");
    NIMLib::DataManager manager;
    NIMLib::Container root(&manager);
    nimtest::CollectingLog log;
    // The result is all a caller gets in both cases, the empty file and the missing one, because
    // the log stays silent.
    EXPECT_FALSE(NIMLib::ValidateAssetConfigFile(asset.Accessor(), CXString("config.txt"), log, root));
    EXPECT_FALSE(NIMLib::ValidateAssetConfigFile(asset.Accessor(), CXString("missing.txt"), log, root));
    EXPECT_TRUE(log.entries.empty());
}

TEST(NIMValidateAsset, TheSecondPassRunsTheValidatorsOfTheTree)
{
    nimtest::Installation installation(kInheritance, kKinds, kContainers);
    nimtest::AssetFolder asset;
    asset.Put("config.txt", "kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 3.5\nname \"n\"\nlight 11\n");
    NIMLib::DataManager manager;
    NIMLib::Container root(&manager);
    nimtest::CollectingLog log;
    // The value 11 is over the maximum of 10, yet this pass is true: it binds the range validator
    // to the tag and leaves running it to the second pass.
    ASSERT_TRUE(NIMLib::ValidateAssetConfigFile(asset.Accessor(), CXString("config.txt"), log, root));
    EXPECT_FALSE(root.ValidateSecondPass(log));
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().text, "$nim_val_notwithinrange");
    // The subject is still the asset, although the second pass is given nothing but the log.
    EXPECT_EQ(log.entries.back().subject, KUID(12, 34, 0));
}

// What the asset database asks: both passes over the asset's configuration.
TEST(NIMValidateAsset, TheDatabasesValidatorRunsBothPasses)
{
    struct Case
    {
        const char* file;
        const char* config;
        bool valid;
    };
    const Case cases[] = {
        {"config.txt", "kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 3.5\nname \"n\"\nlight 5\n", true},
        // An error entry alone, with both passes going on: not valid.
        {"config.txt", "kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 3.5\nname \"n\"\nlight 1.5\n", false},
        {"config.txt", "kuid <kuid:12:34>\nkind \"nothing\"\n", false},                       // first pass
        {"config.txt", "kuid <kuid:12:34>\nkind \"scenery\"\nname \"n\"\nlight 11\n", false}, // second pass
        {"readme.txt", "not a configuration", false},                                         // nothing to read
    };
    for (const Case& c : cases) {
        nimtest::Installation installation(kInheritance, kKinds, kContainers);
        nimtest::AssetFolder asset;
        asset.Put(c.file, c.config);
        nimtest::CollectingLog log;
        // Unlike the tests above, this one makes no manager and no root: the validator needs only
        // the asset, its files and a log.
        NIMLib::AssetValidator validator;
        EXPECT_EQ(validator.ValidateAsset(KUID(12, 34, 0), asset.Accessor().Get(), log), c.valid) << c.config;
    }
}

TEST(NIMValidateAsset, RunsOfSeveralThreadsShareTheStoreAndTheConfiguration)
{
    nimtest::Installation installation(kInheritance, kKinds, kContainers);
    const TagContainer shared = Soup("kuid <kuid:12:34>\nkind \"scenery\"\nholvar-build 3.5\nlight 11\nstray\n{\n}\n");
    // One slot for each thread. The vector is not resized while they run, so they can write
    // without a lock.
    std::vector<std::string> firsts(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < firsts.size(); ++t) {
        // "t" is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&shared, &firsts, t] {
            for (int i = 0; i < 20; ++i) {
                NIMLib::DataManager manager;
                // Threads 1 and 3 use cached definitions, 0 and 2 do not, so the comparison at the
                // end also shows that both ways give the same findings.
                manager.UseCachedDefinitions(t % 2 == 1);
                NIMLib::Container root(&manager);
                nimtest::CollectingLog log;
                // Each run starts from its own container made from the shared one. If a run's
                // changes reached the shared one, later rounds would log something else.
                TagContainer configuration = shared;
                NIMLib::ValidateAsset(CXAutoReference<HolvarAssetAccessor>(), configuration, log, root);
                root.ValidateSecondPass(log);
                std::string all;
                for (const nimtest::LoggedEntry& entry : log.entries)
                    all += entry.text + ";";
                // The first round sets the text the other 19 have to repeat. A round that differs
                // overwrites it with a marked text, which the comparison after the join then
                // reports.
                if (i == 0)
                    firsts[t] = all;
                else if (all != firsts[t])
                    firsts[t] = "differs: " + all;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four empty texts would be equal as well, so one expected finding is checked first.
    EXPECT_NE(firsts[0].find("$nim_container_nodefinition"), std::string::npos) << firsts[0];
    for (const std::string& first : firsts)
        EXPECT_EQ(first, firsts[0]);
}

namespace {

// Profiles that know every user but 666 and 777, and an obsoletion table
// that replaces <kuid:555:1> by <kuid:777:2>.
class FakeValidationServices : public NIMLib::ValidationServices
{
public:
    // Replaces the installed services until the destructor removes them again, so the object has
    // to live as long as the runs that use it.
    FakeValidationServices() { NIMLib::ValidationServices::Install(this); }
    ~FakeValidationServices() override { NIMLib::ValidationServices::Install(nullptr); }
    bool IsValidUserID(int32_t userId, bool defaultValue) override
    {
        // Noted before the answer is worked out, so ids that are refused are on the list too.
        asked.push_back(userId);
        return userId != 666 && userId != 777 && NIMLib::ValidationServices::IsValidUserID(userId, defaultValue);
    }
    void ResolveLocalObsoletion(KUIDSet& kuids) override
    {
        // Changes the caller's set in place; a set without the old KUID is left as it is.
        if (kuids.Contains(KUID(555, 1, 0))) {
            kuids.Erase(KUID(555, 1, 0));
            kuids.Insert(KUID(777, 2, 0));
        }
    }
    std::vector<int32_t> asked;
};

} // namespace

TEST(NIMValidateAsset, UserIdsOfTheAssetAndOfItsResolvedDependencies)
{
    nimtest::Installation installation(kInheritance, kKinds, kContainers);
    FakeValidationServices services;
    NIMLib::DataManager manager;
    NIMLib::Container root(&manager);
    nimtest::CollectingLog log;
    // User 666 is refused for the asset itself. 555 is a known user, but its KUID is replaced by
    // one of user 777, who is not, so dependencies have to be resolved before they are checked. -2
    // is a local id and 12 is accepted.
    TagContainer configuration = Soup("kuid <kuid:666:1>\nkind \"scenery\"\nholvar-build 3.5\nname \"n\"\n"
                                      "x1 <kuid:555:1>\nx2 <kuid:-2:9>\nx3 <kuid:12:3>\n");
    NIMLib::ValidateAsset(CXAutoReference<HolvarAssetAccessor>(), configuration, log, root);
    std::vector<std::string> texts;
    for (const nimtest::LoggedEntry& entry : log.entries) {
        // Other findings may be in the log as well, so only those about user ids are picked out.
        if (entry.text.find("userid") != std::string::npos) {
            texts.push_back(entry.text);
            EXPECT_EQ(entry.level, 3);
            EXPECT_EQ(entry.subject, KUID(666, 1, 0));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"$nim_invalid_kuid_userid", "$nim_invalid_dependency_userid"}));
    for (int32_t id : services.asked)
        EXPECT_NE(id, -2) << "a local id is never looked up";
}

TEST(NIMContainer, SecondTagsOfANameAndWhatDestructionTakesAlong)
{
    ValidationRun run;
    ASSERT_TRUE(run.root.ValidateRoot(Soup("kind \"scenery\"\nholvar-build 3.5\nname \"n\"\n")));
    const TagContainer none;
    // The new tag is not yet in the container's list; only after it is added does the name count
    // as taken, and the second attempt returns null.
    NIMLib::Tag* first = run.root.CreateTag(&run.root, "extra", none, nullptr);
    ASSERT_NE(first, nullptr);
    run.root.AddTag(first);
    EXPECT_EQ(run.root.CreateTag(&run.root, "extra", none, nullptr), nullptr);

    NIMLib::Container* child = run.root.CreateChildContainer("inner", &run.root, "mesh", 0, Soup("x 1\n"));
    run.root.AddChild(child);
    NIMLib::Tag* inner = child->NewTag(0, child, "t");
    child->AddTag(inner);
    NIMLib::ErrorHandler& errors = run.manager.GetErrors();
    errors.Clear();
    CXTextBuilder a = CXTextBuilder::InitFromText("about the tag"), b = CXTextBuilder::InitFromText("about the child");
    CXTextBuilder c = CXTextBuilder::InitFromText("about the root");
    // The last two arguments tie a finding to a tag or to a container: here to the child's tag, to
    // the child and to the root.
    errors.Report(3, a, inner, nullptr);
    errors.Report(3, b, nullptr, child);
    errors.Report(3, c, nullptr, &run.root);
    // Deleting a child directly is allowed: it takes its tag and the findings of both along and
    // leaves the parent's list, so the root does not delete it a second time.
    delete child;
    ASSERT_EQ(errors.GetEntries().size(), 1u) << "the child's finding and its tag's went with it";
    EXPECT_EQ(errors.GetEntries()[0]->text.View(), "about the root");
    EXPECT_TRUE(run.root.GetChildren().empty());
}
