/*
 * Calls the validators of the tag table one at a time on a small validated container, then
 * compares the returned bool and the text of the findings. TagRun builds the installation, asset
 * folder, data manager and root container. Its Check adds a tag to a container, finds the
 * validator by name and calls it with parameters parsed from text. Tags and findings both stay in
 * a run and build up from call to call. The table-driven tests therefore build a new TagRun for
 * each case, while the container tests reuse one and clear the findings where needed.
 */
#include "ValidationFixtures.h"
#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "manager/NIMDataManager.h"
#include "tags/NIMTag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nimtest::Soup;

namespace {

// Two kinds, so that isnottraincar can be tried on a root it accepts and on one it refuses.
const char* const kKinds = "scenery\n{\n  top-level 1\n}\ntraincar\n{\n  top-level 1\n}\n";

// A validated top-level container with an asset folder, for one validator
// call at a time.
struct TagRun
{
    // All members are built before this body runs. A root that fails validation is reported as a
    // test failure, but the run goes on.
    explicit TagRun(const char* kind = "scenery", const char* build = "3.5")
    {
        manager.SetAccessor(asset.Accessor());
        EXPECT_TRUE(root.ValidateRoot(Soup(std::string("kind \"") + kind + "\"\nholvar-build " + build + "\n")));
        // Anything reported while validating the root would otherwise appear in Findings() and
        // upset the exact comparisons.
        manager.GetErrors().Clear();
    }

    // The container is made through root whatever its parent is, and AddChild then hangs it under
    // that parent. Passing the result as the next parent builds deeper trees.
    NIMLib::Container* Child(NIMLib::Container* parent, const char* name)
    {
        NIMLib::Container* child = root.CreateChildContainer(name, parent, "none", 0, Soup("x 1\n"));
        parent->AddChild(child);
        return child;
    }
    NIMLib::Tag* AddTag(NIMLib::Container* owner, const char* name, const char* value)
    {
        NIMLib::Tag* tag = owner->NewTag(int32_t(owner->GetTags().size()), owner, name);
        tag->SetValue(value);
        owner->AddTag(tag);
        return tag;
    }
    // Runs the named validator of the table on a new tag of the owner.
    bool Check(const char* validator, const char* value, const char* parameters = "",
               NIMLib::Container* owner = nullptr, const char* tagName = "tested")
    {
        // The tag joins the owner before the validator runs and is not taken out again, so later
        // checks in the same run find it there.
        NIMLib::Tag* tag = AddTag(owner ? owner : &root, tagName, value);
        for (const NIMLib::TagValidatorEntry& entry : NIMLib::TagValidatorTable()) {
            if (entry.name == Zel::PString(validator))
                return entry.function(*tag, Soup(parameters));
        }
        // Returning false alone would let a misspelt validator name go unnoticed wherever a test
        // expects false.
        ADD_FAILURE() << validator << " is not in the table";
        return false;
    }
    // Writes text, slash, level and a space for each entry, so expected strings end in a space,
    // and no findings give an empty string.
    std::string Findings() const
    {
        std::string all;
        for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries())
            all += std::string(entry->text.View()) + "/" + std::to_string(entry->level) + " ";
        return all;
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
    // root, which is given a pointer to the manager, is gone before the manager is.
    nimtest::Installation installation{"", kKinds, ""};
    nimtest::AssetFolder asset;
    NIMLib::DataManager manager;
    NIMLib::Container root{&manager};
};

} // namespace

TEST(NIMTagValidators, TheTableHoldsEveryNameOnce)
{
    // Order and number are compared as well as names, so adding, removing or moving a validator in
    // the table needs the same change here.
    const std::vector<std::string> expected = {"istracksidetype",
                                               "isnottraincar",
                                               "needcollatemeshes",
                                               "ispositive",
                                               "isnotzero",
                                               "scriptfileexists",
                                               "fileexists",
                                               "range",
                                               "arraysize",
                                               "arraymaxsize",
                                               "notownparent",
                                               "mustbeownparent",
                                               "mustbeinlightcontainer",
                                               "mustbepaired",
                                               "isvalidrunningnumberlist",
                                               "isvalidcategoryclass"};
    std::vector<std::string> names;
    for (const NIMLib::TagValidatorEntry& entry : NIMLib::TagValidatorTable())
        names.emplace_back(entry.name.TextOrEmpty());
    EXPECT_EQ(names, expected);
}

TEST(NIMTagValidators, ValueChecksReportOnceAndFailWithoutAValue)
{
    struct Case
    {
        const char* validator;
        const char* value;
        const char* parameters;
        bool passes;
        const char* findings;
    };
    // Two zeros in "0 0 5" give one finding, and "-0" counts as zero. For ispositive 0 passes, but
    // "-0.5 3" fails although its second number is positive. An empty value fails isnotzero and
    // fileexists without a finding, and so does arraysize when no size is given.
    const Case cases[] = {
        {"isnotzero", "1, 2", "", false, "$nim_val_notzero/3 "},
        {"isnotzero", "-0", "", false, "$nim_val_notzero/3 "},
        {"isnotzero", "0 0 5", "", false, "$nim_val_notzero/3 "},
        {"isnotzero", "", "", false, ""},
        {"isnotzero", "3", "", true, ""},
        {"ispositive", "0", "", true, ""},
        {"ispositive", "-0.5 3", "", false, "$nim_val_notpositive/3 "},
        // A bound that is not given does not limit.
        {"range", "5", "min 1\n", true, ""},
        {"range", "1e30 -1e30", "", true, ""},
        {"range", "-3", "max 10\n", true, ""},
        {"range", "0.5", "min 1\n", false, "$nim_val_notwithinrange/3 "},
        {"range", "11", "max 10\n", false, "$nim_val_notwithinrange/3 "},
        {"range", "5,11", "min 1\nmax 10\n", false, "$nim_val_notwithinrange/3 "},
        {"range", "5", "min 1\nmax 10\n", true, ""},
        {"arraysize", "1, 2", "size 2\n", false, "$nim_val_arraywrongsize/3 "},
        {"arraysize", "1, 2", "size 3\n", true, ""},
        {"arraysize", "1 2", "", false, ""},
        {"arraymaxsize", "1 2 3", "size 2\n", false, "$nim_val_arraybeyondmax/3 "},
        {"arraymaxsize", "1 2", "size 2\n", true, ""},
        {"isvalidcategoryclass", "BR;ZX", "", false, "$nim_val_hueloft_category_obsolete/2 "},
        {"isvalidcategoryclass", "BR;ZXY", "", true, ""},
        {"fileexists", "", "", false, ""},
        {"fileexists", "Sub\\A.TXT", "", true, ""},
        {"fileexists", "missing.txt", "", false, "$nim_val_file_dne/3 "},
        {"scriptfileexists", "/anywhere", "", true, ""},
        {"scriptfileexists", "Script.txt", "", true, ""},
        {"scriptfileexists", "other", "", false, "$nim_val_scriptfiledne/3 "},
        {"needcollatemeshes", "1", "", false, "$nim_val_nocollatemeshes/3 "},
        {"isnottraincar", "1", "", true, ""},
        {"mustbepaired", "0", "0 \"a\"\n1 \"b\"\n", false, "$nim_val_mustbepaired/3 "},
    };
    for (const Case& c : cases) {
        TagRun run;
        // The case "Sub\A.TXT" finds this file, so neither letter case nor the direction of the
        // slash matters.
        run.asset.Put("sub/a.txt", "x");
        run.asset.Put("script.gs", "x");
        EXPECT_EQ(run.Check(c.validator, c.value, c.parameters), c.passes) << c.validator << " " << c.value;
        EXPECT_EQ(run.Findings(), c.findings) << c.validator << " " << c.value;
    }
}

TEST(NIMTagValidators, BuildsChangeLevelsAndWhatIsLookedAt)
{
    {
        // The value ZX is level 2 at build 3.5 in the cases above and level 3 here.
        TagRun run("scenery", "3.8");
        EXPECT_FALSE(run.Check("isvalidcategoryclass", "ZX"));
        EXPECT_EQ(run.Findings(), "$nim_val_hueloft_category_obsolete/3 ");
    }
    {
        // A missing file is level 3 at 3.5 and level 2 here, but the validator returns false at
        // both.
        TagRun run("scenery", "3.3");
        EXPECT_FALSE(run.Check("fileexists", "missing.txt"));
        EXPECT_EQ(run.Findings(), "$nim_val_file_dne/2 ");
    }
    {
        TagRun run("scenery", "3.4");
        EXPECT_TRUE(run.Check("arraysize", "1 2 3", "size 2\n")) << "counts are not looked at below 3.49";
    }
    {
        TagRun run("traincar");
        EXPECT_FALSE(run.Check("isnottraincar", "1"));
        EXPECT_EQ(run.Findings(), "$nim_val_not_type/3 ");
    }
}

TEST(NIMTagValidators, TagsOfTheHoldingContainer)
{
    {
        TagRun run;
        run.AddTag(&run.root, "a", "1");
        run.AddTag(&run.root, "collate-meshes", "1");
        // The value picks an entry of the parameters, and a tag of that name must be in the
        // container: 1 picks b, which is missing, even though a is there.
        EXPECT_FALSE(run.Check("mustbepaired", "1", "0 \"a\"\n1 \"b\"\n"));
        // Neither x nor y is in the container; the check passes because the tag itself is called
        // initial-count.
        EXPECT_TRUE(run.Check("mustbepaired", "0", "0 \"x\"\n1 \"y\"\n", nullptr, "initial-count"));
        EXPECT_TRUE(run.Check("mustbepaired", "1", "0 \"a\"\n1 \"collate-meshes\"\n"));
        EXPECT_TRUE(run.Check("needcollatemeshes", "1"));
        EXPECT_EQ(run.Findings(), "$nim_val_mustbepaired/3 ");
    }
    struct Case
    {
        const char* type;
        bool passes;
        const char* findings;
    };
    for (const Case& c : {Case{"trackside", true, ""}, Case{"other", false, "$nim_val_wrongtype/3 "},
                          Case{nullptr, false, "$nim_val_notype/3 "}}) {
        TagRun run;
        // A null type leaves the tag out altogether, which has a different finding from a wrong
        // type.
        if (c.type)
            run.AddTag(&run.root, "type", c.type);
        EXPECT_EQ(run.Check("istracksidetype", "1"), c.passes) << (c.type ? c.type : "none");
        EXPECT_EQ(run.Findings(), c.findings) << (c.type ? c.type : "none");
    }
    {
        TagRun run;
        NIMLib::Container* lamp = run.Child(&run.root, "lamp");
        // Only the tag name differs between these two calls: a tag fails when it is called the
        // same as the container that holds it.
        EXPECT_FALSE(run.Check("notownparent", "1", "", lamp, "lamp"));
        EXPECT_TRUE(run.Check("notownparent", "1", "", lamp, "other"));
        EXPECT_EQ(run.Findings(), "$nim_val_notownparent/3 ");
    }
}

TEST(NIMTagValidators, ContainersTwoLevelsUp)
{
    TagRun run;
    // The tree is root/lights/0, root/lights/2 and root/effects/0. Two levels above the holder is
    // root, and the children of its lights container are the numbers a tag may name.
    NIMLib::Container* lights = run.Child(&run.root, "lights");
    run.Child(lights, "0");
    run.Child(lights, "2");
    NIMLib::Container* holder = run.Child(run.Child(&run.root, "effects"), "0");
    EXPECT_TRUE(run.Check("mustbeinlightcontainer", "0,2", "", holder));
    EXPECT_FALSE(run.Check("mustbeinlightcontainer", "1 0 3", "", holder));
    EXPECT_EQ(run.Findings(), "$nim_val_mustbeinlightcontainer/3 ") << "texts without fields repeat; both were seen";
    run.manager.GetErrors().Clear();
    // Two levels above this holder is "other", which has no lights. The lights container further
    // up in root does not count.
    NIMLib::Container* unlit = run.Child(run.Child(run.Child(&run.root, "other"), "effects"), "0");
    EXPECT_FALSE(run.Check("mustbeinlightcontainer", "0", "", unlit));
    EXPECT_EQ(run.Findings(), "$nim_val_musthavealightcontainer/3 ");
    run.manager.GetErrors().Clear();
    // Two levels up there is nothing: false, and nothing to report.
    EXPECT_FALSE(run.Check("mustbeinlightcontainer", "0", "", lights));
    EXPECT_EQ(run.Findings(), "");
    run.manager.GetErrors().Clear();
    EXPECT_FALSE(run.Check("mustbeownparent", "a.att", "", holder)) << "no mesh there";
    EXPECT_EQ(run.Findings(), "");
}

TEST(NIMTagValidators, RunningNumberLists)
{
    struct Case
    {
        const char* value;
        // Null means that the list passes and nothing is reported.
        const char* finding;
    };
    // The size limit counts the whole list: 1-19999 and 20001 make 20000 numbers and pass, and
    // 20003 is one too many. The ranges 10-20 and 18-30 share 18 to 20, which has a different key
    // from the single number 15 repeated inside 10-20. In "-5" the number before the dash is
    // missing.
    const Case cases[] = {
        {"10-20,25", nullptr},
        // A range a-v holds v - a + 1 numbers: 1000-20999 is 20000 of them.
        {"1000-20999", nullptr},
        {"1000-21000", "$nim_running_number_set_too_large/3 "},
        {"1-19999,20001", nullptr},
        {"1-19999,20001,20003", "$nim_running_number_set_too_large/3 "},
        // A one-digit number is a number.
        {"5", nullptr},
        {"1,2-3,9", nullptr},
        {"1,,2", "$nim_running_number_num_missing/3 "},
        {"-5", "$nim_running_number_num_missing/3 "},
        {"20-10", "$nim_running_number_invalid_range/3 "},
        {"10-20,15", "$nim_running_number_duplicate/3 "},
        {"10-20,18-30", "$nim_running_number_duplicate_range/3 "},
        {"123456789", "$nim_running_number_num_too_large/3 "},
        {"12a", "$nim_running_number_invalid_character/3 "},
        {"10-30000", "$nim_running_number_set_too_large/3 "},
        {"", "$nim_running_number_num_missing/3 "},
    };
    for (const Case& c : cases) {
        TagRun run;
        EXPECT_EQ(run.Check("isvalidrunningnumberlist", c.value), c.finding == nullptr) << c.value;
        EXPECT_EQ(run.Findings(), c.finding ? c.finding : "") << c.value;
    }
}
