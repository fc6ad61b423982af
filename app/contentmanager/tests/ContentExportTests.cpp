// The content manager's export command: the save-file dialog proposes a name,
// and the chosen path gets a content package of the selection, saved by its
// task in a results window.

#include "list/HolvarContentCommands.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "../../../libraries/holvarkernel/operations/tests/PackageTestSupport.h"
#include "assetapi/KOBAssetInfo.h"
#include "database/KOBDatabase.h"
#include "dialogs/CXSaveFileDialog.h"
#include "files/HolvarAssetAccessor.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "packages/KOBPackageFormat.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "threads/CXThread.h"

#include "ContentTaskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands in for the desktop's file browser and keeps the paths it was asked to show. Both methods
// take the lock, so a call from a task's thread and a read from the test may overlap.
class RecordingDesktop : public KOBMaintenanceServices
{
public:
    void ShowInFileBrowser(const CXString& path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        shown.push_back(std::string(path.View()));
    }
    std::vector<std::string> Shown()
    {
        std::lock_guard<std::mutex> hold(lock);
        return shown;
    }

private:
    std::mutex lock;
    std::vector<std::string> shown;
};

// A copy of what one save dialog offered. The strings are copied inside the answerer, so a test
// can examine them after the dialog is gone.
struct AskedDialog
{
    std::string defaultPath;
    std::string title;
    std::vector<std::string> extensions;
};

class ContentExportCommandTest : public packagetest::PackageDatabase
{
protected:
    // The order matters: the base fixture goes first, the database must be open and loaded before
    // the index services are installed, and the recorders come last.
    void SetUp() override
    {
        CXThreadInitMain();
        PackageDatabase::SetUp();
        KOBDatabaseOpenParams parameters;
        parameters.runContentService = 0;
        ASSERT_TRUE(KOBOpenDatabase(parameters));
        // Set only once the open has succeeded. GoogleTest runs TearDown even when an assertion
        // stops SetUp, and this flag keeps it from closing a database that never opened.
        m_open = true;
        KOBWaitForDatabaseLoad();
        KOBInstallIndexServices();
        m_previous = KOBMaintenanceServices::Install(&desktop);
        // The callback holds this fixture, so TearDown has to remove it. It reads the answer when
        // the dialog runs, which means a test must set it before the command; an empty answer acts
        // as a cancel.
        CXSaveFileDialog::SetAnswerer([this](const CXSaveFileDialog& dialog) {
            AskedDialog seen{std::string(dialog.DefaultPath().View()), std::string(dialog.Title().View()), {}};
            for (const CXString& extension : dialog.Extensions())
                seen.extensions.push_back(std::string(extension.View()));
            asked.push_back(seen);
            return CXString(answer.c_str());
        });
    }
    // Undoes SetUp from the outside in. Tasks are stopped first, with five seconds to end, because
    // they may still use the recorders and the database; none may be left when the database
    // closes.
    void TearDown() override
    {
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
        CXSaveFileDialog::SetAnswerer(nullptr);
        KOBMaintenanceServices::Install(m_previous);
        if (m_open)
            KOBCloseDatabase();
        KOBReapDatabaseThreads();
        PackageDatabase::TearDown();
    }
    // Builds the records a list would pass along with its selection. A KUID without asset
    // information is left out, so the result can be shorter than the input and its positions need
    // not match.
    static std::vector<KOBAssetInfo> Records(const std::vector<KUID>& kuids)
    {
        std::vector<KOBAssetInfo> records;
        for (const KUID& kuid : kuids) {
            KOBAssetInfo info;
            if (KOBGetAssetInfo(kuid, info, kKOBInfoName))
                records.push_back(info);
        }
        return records;
    }
    // Reads a written package back from disk. The accessor is rooted at "/" so that an absolute
    // path can be opened, and a null error string means success. A failure is only recorded, so
    // the caller must still check for a null container.
    TagContainer Reload(const std::string& path)
    {
        TagContainer package;
        const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        const Zel::PString error = KOBPackageOpen(package, root.Get(), CXString(path.c_str()));
        EXPECT_TRUE(error.IsNull()) << error.TextOrEmpty();
        return package;
    }

    RecordingDesktop desktop;
    KOBMaintenanceServices* m_previous = nullptr;
    cmtest::FakeWindowFactory windows;
    std::vector<AskedDialog> asked;
    std::string answer;
    bool m_open = false;
};

TEST_F(ContentExportCommandTest, TheChosenPathGetsAPackageOfTheSelectionInItsResultsWindow)
{
    const KUID shed = MakeCommitted("Rail/Shed: Blue");
    const KUID barn = MakeCommitted("Barn");
    answer = m_temp / "chosen.cdp";
    // The counter is not reset for a test, so the wait below looks for a rise above this value and
    // not for a fixed number.
    const uint64_t before = KOBTaskHolvarContent::CompletedJobCount();
    ASSERT_TRUE(
        HolvarContentCommands::Run(CXString("context-export-asset-to-cdp"), {shed, barn}, Records({shed, barn})));
    ASSERT_EQ(asked.size(), 1u);
    // Two assets are selected, so neither name is proposed even though both records are supplied.
    EXPECT_EQ(asked[0].defaultPath, "content-archive.cdp");
    EXPECT_EQ(asked[0].title, "Export to CDP archive.");
    EXPECT_EQ(asked[0].extensions, std::vector<std::string>{"cdp"});
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.Last()->openedTitle,
              std::string(InterfaceTextDB::GetString("$kobtask_save_title", true).TextOrEmpty()));
    ASSERT_TRUE(cmtest::PumpUntil([&] { return KOBTaskHolvarContent::CompletedJobCount() > before; }, 15000));
    ASSERT_NE(windows.Last()->log, nullptr);
    EXPECT_EQ(windows.Last()->log->GetErrorCount(), 0) << packagetest::Dump(*windows.Last()->log);
    EXPECT_FALSE(windows.Last()->closed) << "the window stays open when done";

    const TagContainer package = Reload(answer);
    ASSERT_FALSE(package.IsNull());
    EXPECT_EQ(KOBPackageGetAssetCount(package), 2u);
    EXPECT_GE(KOBPackageFindAsset(package, shed), 0);
    EXPECT_GE(KOBPackageFindAsset(package, barn), 0);
    EXPECT_EQ(std::string(package.GetString(packagetest::N("username")).TextOrEmpty()), "unknown");
    EXPECT_EQ(desktop.Shown(), std::vector<std::string>{answer});
    // The finished job leaves its window open, so the test has to close it.
    windows.Last()->Close();
}

// One asset proposes its own name, made safe for a file name; a cancelled
// dialog starts nothing.
TEST_F(ContentExportCommandTest, OneAssetProposesItsNameAndACancelStartsNothing)
{
    // The slash and the colon each become an underscore while the space stays, which gives
    // "Rail_Shed_ Blue". In "Old.version" the part from the dot on gives way to the extension,
    // which gives "Old.cdp".
    const struct
    {
        const char* name;
        const char* proposed;
    } cases[] = {
        {"Rail/Shed: Blue", "Rail_Shed_ Blue.cdp"},
        {"Plain", "Plain.cdp"},
        {"Old.version", "Old.cdp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KUID kuid = MakeCommitted(c.name);
        asked.clear();
        answer.clear();
        // The command returns true although the dialog is cancelled: true here does not mean that
        // an export began.
        ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-export-asset-to-cdp"), {kuid}, Records({kuid})));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].defaultPath, c.proposed);
    }
    // Without a record for the asset the general name stays.
    asked.clear();
    ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-export-asset-to-cdp"), {KUID(400, 9999, 0)}, {}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].defaultPath, "content-archive.cdp");
    // Checked once for all four cancelled runs: no window, no live task and nothing shown on the
    // desktop.
    EXPECT_TRUE(windows.windows.empty());
    EXPECT_EQ(KOBTaskHolvarContent::LiveCount(), 0u);
    EXPECT_TRUE(desktop.Shown().empty());
}

} // namespace
