/*
 * Checks how a results log stores, counts, renders and hands on its entries. In these tests level
 * 2 counts as a warning, 3 as an error and 4 as a success, while other levels are kept but not
 * counted. Entries take their asset from the call or from a stack of subjects, and listeners hear
 * of changes and of the log's end. GetText renders through the process-wide tag lookup, which
 * TextTable replaces for the length of one test.
 */
#include "containers/TagContainer.h"
#include "results/ResultsLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The string table texts a list renders with.
bool TestTexts(const char* tag, CXTextBuilder& text)
{
    // The success level has no row of its own: "done" at level 4 is expected to come out without a
    // prefix.
    static const struct
    {
        const char* key;
        const char* text;
    } table[] = {
        {"$results_log_normal", "$(MESSAGE)"},
        {"$results_log_warning", "Warning: $(MESSAGE)"},
        {"$results_log_error", "Error: $(MESSAGE)"},
        {"$results_log_summary", "$(ERROR_COUNT) error(s), $(WARNING_COUNT) warning(s)"},
    };
    for (const auto& row : table) {
        if (std::strcmp(row.key, tag) == 0) {
            text.AssignText(row.text);
            return true;
        }
    }
    return false;
}

// Installs the table for its own lifetime. The destructor puts the former lookup back even when an
// ASSERT leaves the test early.
class TextTable
{
public:
    TextTable() : m_previous(CXTextBuilder::SetTextTagLookup(&TestTexts)) {}
    ~TextTable() { CXTextBuilder::SetTextTagLookup(m_previous); }

private:
    CXTextBuilder::TextTagLookup m_previous;
};

// A null subject leaves the choice to the log, which takes the top of its subject stack, if there
// is one.
void Add(ResultsLog& log, int32_t level, const char* text, HolvarPropertyAssetID* subject = nullptr,
         const TagContainer* parameters = nullptr)
{
    CXTextBuilder builder = CXTextBuilder::InitFromText(text);
    log.AddEntry(level, subject, builder, parameters);
}

class CountingListener : public ResultsLogListener
{
public:
    // Each message other than ListUpdated is counted as destroyed.
    int32_t HandleResultsLogMessage(Message message, ResultsLog*) override
    {
        (message == Message::ListUpdated ? updates : destroyed)++;
        return 0;
    }
    int updates = 0;
    int destroyed = 0;
};

// Owns the reference that new gave and releases it at the end. In the stack test the subjects end
// before the log, so entries have to hold references of their own.
struct Subject
{
    explicit Subject(int32_t content) : id(new HolvarPropertyAssetID(Zel::PString(""), KUID(5, content, 0))) {}
    ~Subject() { id->Release(); }
    HolvarPropertyAssetID* id;
};

} // namespace

TEST(ResultsLog, SubjectStackGivesTheMostRecentlyPushedSubject)
{
    ResultsLog log;
    Subject s1(1), s2(2), s3(3);
    Add(log, 1, "none");
    log.PushSubject(s1.id);
    log.PushSubject(s2.id);
    Add(log, 1, "pushed");
    // A subject given with the call wins over the stack and does not change it: after one pop the
    // next entry gets s1, the one pushed first.
    Add(log, 1, "given", s3.id);
    log.PopSubject();
    Add(log, 1, "popped");
    log.PopSubject();
    Add(log, 1, "empty");
    ASSERT_EQ(log.GetEntryCount(), 5u);
    EXPECT_FALSE(log.GetEntry(0).subject);
    EXPECT_EQ(log.GetEntry(1).subject.Get(), s2.id);
    EXPECT_EQ(log.GetEntry(2).subject.Get(), s3.id);
    EXPECT_EQ(log.GetEntry(3).subject.Get(), s1.id);
    EXPECT_FALSE(log.GetEntry(4).subject);
}

TEST(ResultsLog, ParametersFillUpperCasePlaceholdersOnly)
{
    ResultsLog log;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString("$(ASSET_KUID)/x"));
    parameters.SetString(Zel::PString("asset_kuid"), Zel::PString("<kuid:1:2>"));
    // Parameter names are lower case and their placeholders upper case. $(FILE_PATH) first becomes
    // "$(ASSET_KUID)/x" and then "<kuid:1:2>/x", because asset_kuid is filled after it. The
    // lower-case form and the unknown name stay as written.
    Add(log, 3, "$(FILE_PATH) $(ASSET_KUID) and $(asset_kuid) $(MISSING)", nullptr, &parameters);
    // A value holding a later parameter's placeholder is filled too.
    EXPECT_EQ(std::string(log.GetEntry(0).text.View()), "<kuid:1:2>/x <kuid:1:2> and $(asset_kuid) $(MISSING)");
}

TEST(ResultsLog, CountsReadFlagAndChangeCount)
{
    ResultsLog log;
    EXPECT_TRUE(log.IsRead());
    // One 2, two 3s and one 4 give the counts below. 0, 1 and 7 fall in none of them but still
    // raise the change count, to 7 in all.
    const int32_t levels[] = {0, 1, 2, 3, 3, 4, 7};
    for (int32_t level : levels)
        Add(log, level, "x");
    EXPECT_EQ(log.GetWarningCount(), 1);
    EXPECT_EQ(log.GetErrorCount(), 2);
    EXPECT_EQ(log.GetSuccessCount(), 1);
    EXPECT_FALSE(log.IsRead());
    EXPECT_EQ(log.GetChangeCount(), 7);
    EXPECT_EQ(log.GetEntry(6).level, 7);
}

TEST(ResultsLog, ClearNotifiesOnlyWhenItRemovesEntries)
{
    ResultsLog log;
    CountingListener listener;
    log.AttachListener(&listener);
    // Clearing an empty log is no change: no message and no count. With one entry, adding and
    // clearing make one change each, hence 2.
    log.Clear();
    EXPECT_EQ(listener.updates, 0);
    EXPECT_EQ(log.GetChangeCount(), 0);
    Add(log, 2, "w");
    EXPECT_EQ(listener.updates, 1);
    log.Clear();
    EXPECT_EQ(listener.updates, 2);
    EXPECT_EQ(log.GetChangeCount(), 2);
    EXPECT_EQ(log.GetWarningCount(), 0);
    EXPECT_TRUE(log.IsRead());
    // The listener was declared after the log and ends first, so it must be detached before the
    // log's destructor sends its last message.
    log.DetachListener(&listener);
}

TEST(ResultsLog, DestructionTellsListeners)
{
    CountingListener listener;
    {
        ResultsLog log;
        log.AttachListener(&listener);
    }
    EXPECT_EQ(listener.destroyed, 1);
}

TEST(ResultsLog, AssignAndCopyKeepTheirOwnChangeCounts)
{
    ResultsLog source;
    Add(source, 3, "e");
    Add(source, 2, "w");
    ResultsLog copy(source);
    EXPECT_EQ(copy.GetChangeCount(), 2);
    EXPECT_EQ(copy.GetEntryCount(), 2u);
    ResultsLog assigned;
    Add(assigned, 1, "old");
    assigned.Assign(source);
    // "old" was the first change and the whole assignment is one more, although it brings two
    // entries. Assigning the log to itself changes nothing.
    EXPECT_EQ(assigned.GetChangeCount(), 2);
    EXPECT_EQ(assigned.GetEntryCount(), 2u);
    EXPECT_EQ(assigned.GetErrorCount(), 1);
    assigned.Assign(assigned);
    EXPECT_EQ(assigned.GetChangeCount(), 2);
}

TEST(ResultsLog, TextRendersPrefixesAndSummary)
{
    TextTable texts;
    ResultsLog empty;
    EXPECT_STREQ(empty.GetText().TextOrEmpty(), "0 error(s), 0 warning(s)");
    ResultsLog log;
    Add(log, 3, "broken");
    Add(log, 2, "odd");
    Add(log, 4, "done");
    // Each entry ends with a line break and the summary has none. Rendering also marks the log as
    // read.
    EXPECT_STREQ(log.GetText().TextOrEmpty(), "Error: broken\nWarning: odd\ndone\n1 error(s), 1 warning(s)");
    EXPECT_TRUE(log.IsRead());
}

TEST(ResultsLog, EntriesAndErrorsMoveBetweenLogs)
{
    ResultsLog source;
    Subject s(9);
    Add(source, 3, "e1", s.id);
    Add(source, 2, "w1");
    Add(source, 3, "e2");
    ResultsLog all, errors;
    all.AddEntriesFrom(source);
    // Only the level 3 entries are taken, in their order and with their subjects. Handing entries
    // on marks the source as read.
    errors.AddErrorsFrom(source);
    EXPECT_EQ(all.GetEntryCount(), 3u);
    ASSERT_EQ(errors.GetEntryCount(), 2u);
    EXPECT_EQ(errors.GetEntry(0).subject.Get(), s.id);
    EXPECT_EQ(std::string(errors.GetEntry(1).text.View()), "e2");
    EXPECT_TRUE(source.IsRead());
}

TEST(ResultsLog, LongTextsAndManyEntries)
{
    ResultsLog log;
    const std::string longText(5000, 'q');
    // The long text sits amid short ones, so its length is checked after many later entries were
    // added.
    for (int i = 0; i < 3000; ++i)
        Add(log, i % 4, i == 1234 ? longText.c_str() : "short");
    EXPECT_EQ(log.GetEntryCount(), 3000u);
    EXPECT_EQ(log.GetEntry(1234).text.Length(), 5000u);
}

TEST(ResultsLog, TheDatabaseSinkLocalisesFillsAndNamesTheAsset)
{
    ResultsLog log;
    // Called through the base class, whose AddEntry takes a message, parameters and a KUID. A null
    // KUID gives an entry without a subject.
    KOBResultsSink& sink = log;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString("/x/y"));
    sink.AddEntry(3, CXString("Moving aside unknown file: $(FILE_PATH)"), parameters, KUID(3, 4, 0));
    sink.AddEntry(2, CXString("plain"), TagContainer(), KUID::Null());
    ASSERT_EQ(log.GetEntryCount(), 2u);
    EXPECT_EQ(std::string(log.GetEntry(0).text.View()), "Moving aside unknown file: /x/y");
    EXPECT_EQ(log.GetEntry(0).subject->GetKUID(), KUID(3, 4, 0));
    EXPECT_FALSE(log.GetEntry(1).subject);
    EXPECT_EQ(log.GetErrorCount(), 1);
}
