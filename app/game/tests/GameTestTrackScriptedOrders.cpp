// The scripts of a test track's scripted drive-to order (GameTestTrackScriptedOrders.h).

#include "GameTestTrackScriptedOrders.h"

#include "ClassesTestSupport.h"
#include "DriverCommandScriptsSupport.h"
#include "asset/GSOAsset.h"
#include "menu/GSOMenu.h"
#include "script/DriverScriptNatives.h"
#include "soup/GSOSoup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gametest {

namespace {

// A driver command's script whose order finds the course's first mark by
// its name and sends the driver to it, as a content author writes one.
constexpr const char* kDriveToMarkSource = R"(
include "drivercommand.gs"
include "trackside.gs"

class DriveToMarkOrder isclass DriverScheduleCommand
{
  public bool BeginExecute(DriverCharacter driver)
  {
    Trackside mark = cast<Trackside> Router.GetGameObject("Trackmark 1");
    if (!mark)
      return false;
    return driver.DriveToTrackside(mark);
  }
  public bool UpdateExecute(DriverCharacter driver) { return false; }
};

game class DriveToMarkCommand isclass DriverCommand
{
  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup)
  {
    DriverScheduleCommand made = new DriveToMarkOrder();
    return made;
  }
};
)";

// Holds the compiled libraries behind the header's plain base class, whose virtual destructor
// releases them when the caller drops its pointer.
class Started final : public DriveToMarkScripts
{
public:
    std::unique_ptr<vosktest::ScriptLibraries> libraries;
};

} // namespace

// Natives are registered first, then the sources are compiled, the script classes loaded and the
// command's asset installed last. Any early end destroys the libraries made so far.
std::unique_ptr<DriveToMarkScripts> StartDriveToMarkScripts()
{
    GSOMenu::RegisterNatives();
    DriverScriptNatives::RegisterNatives();
    auto started = std::make_unique<Started>();
    started->libraries.reset(wiringtest::StartDriverCommandScripts(
        "testtrack-orders", wiringtest::DriverCommandSources({{"drivetomark.gs", kDriveToMarkSource}}),
        wiringtest::DriverCommandInstalled(), wiringtest::DriverCommandCompileOrder({"drivetomark"})));
    // Results are kept rather than returned on at once, so the later steps still run and one run
    // can report both failures.
    const bool classes = GSOAsset::LoadScriptClasses();
    GSOSoup::LoadScriptClasses();
    const bool menu = GSOMenu::LoadScriptClasses();
    // The script and class names here must match the "drivetomark.gs" entry and the
    // DriveToMarkCommand class in the source above.
    const bool asset = wiringtest::InstallFixtureCommandAssets(
        "testtrack-orders", {{kDriveToMarkCommand, "drivetomark",
                              "kind \"drivercommand\"\nscript \"/drivetomark\"\nclass \"DriveToMarkCommand\"\n"}});
    // EXPECT only records the failure; the check below turns it into the null that callers test
    // for.
    EXPECT_TRUE(classes && menu) << "the Asset or Menu class";
    EXPECT_TRUE(asset) << "the command's asset";
    if (!classes || !menu || !asset)
        return nullptr;
    return started;
}

// The test calls this when more than one test is to run; in the new process it is the only one, so
// it goes on to its body instead of starting another.
int RunAlone()
{
    return classestest::RunInAProcessOfItsOwn();
}

} // namespace gametest
