#include "AppCommandLine.h"

#include "services/AppApplicationService.h"
#include "services/AppContentManagerService.h"
#include "services/AppOperationsService.h"
#include "services/AppToolkitService.h"
#include "system/CXCommandLine.h"
#include "log/ZelLogChannel.h"

const CXCommandLineOptionDef AppCommandLineOptions[] = {
    {"echo", CXCommandLineOptionDef::kValue, "Writes the supplied text to the log."},
    {"scriptfile", CXCommandLineOptionDef::kValue, "Executes the specified filepath as a holvarutil script."},
    {"outfile", CXCommandLineOptionDef::kValue,
     "Used with the 'scriptfile' or 'holvarutil' option, this specifies an filepath which is overwritten with the "
     "script output text."},
    {"holvarutil", CXCommandLineOptionDef::kValue, "Executes the specified holvarutil script command."},
    {"kobtask", CXCommandLineOptionDef::kSwitch,
     "Causes the holvarutil script parameters to run in a separate window, rather than delaying application startup."},
    {"quit", CXCommandLineOptionDef::kSwitch, "Causes the application to exit after processing the command-line."},
    {"repairdatabase", CXCommandLineOptionDef::kSwitch,
     "Used by the installer to perform initial asset database build."},
    {"installcontent", CXCommandLineOptionDef::kValue,
     "Installs content from the specified CDP file or content folder."},
    {"downloadcontent", CXCommandLineOptionDef::kValue,
     "Downloads and installs content from the holvar://install/ hyperlink."},
    {"testrenderer", CXCommandLineOptionDef::kSwitch,
     "Runs a renderer self-test, and switches renderer settings if the current option fails."},
    {"setinstallationdatapath", CXCommandLineOptionDef::kValue, "Reconfigure the data path for this installation."},
    {nullptr, 0, nullptr},
};

bool AppParseCommandLine(int argc, const char* const* argv)
{
    CXCommandLine& table = CXCommandLine::Global();
    table.SetDefinitions(AppCommandLineOptions);
    table.Parse(argc, argv); // the verdict is not needed: bad options are just dropped
    return true;
}

void AppRunCommandLine()
{
    const CXCommandLine& table = CXCommandLine::Global();
    // The parser keeps an "echo" whose value is missing, with an empty value;
    // such an echo has nothing to say.
    const CXString echo = table.GetValue("echo", CXString());
    if (!echo.IsEmpty())
        Zel::LogWarning("%s", echo.Text());
    if (table.HasOption("testrenderer")) {
        AppApplicationService::Get().TestRenderer();
        AppToolkitService::Get().RequestQuit();
        return; // the renderer test is all that runs
    }
    if (table.HasOption("repairdatabase"))
        AppOperationsService::Get().RepairDatabaseAtStartup();
    const CXString scriptFile = table.GetValue("scriptfile", CXString());
    const CXString command = table.GetValue("holvarutil", CXString());
    if (!scriptFile.IsEmpty() || !command.IsEmpty())
        AppContentManagerService::Get().RunStartupCommands(scriptFile, command, table.GetValue("outfile", CXString()),
                                                           table.HasOption("kobtask"));
    const CXString content = table.GetValue("installcontent", CXString());
    if (!content.IsEmpty())
        AppOperationsService::Get().InstallContent(content);
    const CXString link = table.GetValue("downloadcontent", CXString());
    if (!link.IsEmpty())
        AppOperationsService::Get().DownloadContent(link);
    if (table.HasOption("quit"))
        AppToolkitService::Get().RequestQuit();
}
