/*
 * Turns the program's arguments into start-up settings and actions. One option table serves the
 * parser, the help text and the report on wrong arguments. AppAnswerInformationOptions scans the
 * raw arguments and needs no other call first. AppParseCommandLine fills the global command-line
 * table, and must run while the launch folder is still current, because relative paths are
 * resolved there. AppRunCommandLine later reads the same table and hands the work to the services,
 * recording failures in AppState, from which the exit code is taken.
 */
#include "AppCommandLine.h"

#include "services/AppApplicationService.h"
#include "services/AppContentManagerService.h"
#include "services/AppOperationsService.h"
#include "services/AppToolkitService.h"
#include "AppStartUp.h"
#include "AppState.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "paths/ZelDataPaths.h"
#include "system/CXCommandLine.h"
#include "log/ZelLogChannel.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

// The record with the null name ends the walks over this array, so new options go above it. Names
// are stored without their dashes. In the scans below the kind decides what happens to the
// following argument: kValue takes it whatever it looks like, kPositional only when it does not
// start with a dash, and kSwitch leaves it alone.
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
    {"drive", CXCommandLineOptionDef::kPositional,
     "Drives the route (a KUID; the built-in sample route when none is given) without a window and prints the "
     "distance the player's train travelled."},
    {"session", CXCommandLineOptionDef::kValue, "Used with 'drive': the session (a KUID) to drive."},
    {"consist", CXCommandLineOptionDef::kValue,
     "Used with 'drive': the player's train (vehicle KUIDs, front first, a comma between; a consist asset "
     "stands for its vehicles) in place of the session's."},
    {"frames", CXCommandLineOptionDef::kValue, "Used with 'drive': the number of fixed steps of 1/30 s (300)."},
    {"throttle", CXCommandLineOptionDef::kValue, "Used with 'drive': the throttle from 0 to 1 (1)."},
    {"screenshot", CXCommandLineOptionDef::kValue, "Used with 'drive': the PNG file the last frame is written to."},
    {"renderer", CXCommandLineOptionDef::kValue,
     "The render back end for this run, 'opengl' or 'directx11', in place of the render_api setting."},
    {nullptr, 0, nullptr},
};

namespace {

// Written by AppParseCommandLine and handed out by reference, so another parse would change what
// earlier callers of AppScreenshotPath see.
std::string g_screenshotPath;

// Expects the name without its dashes and compares it exactly, case included: "quit" is found,
// "Quit" gives null.
const CXCommandLineOptionDef* FindOption(const char* name)
{
    for (const CXCommandLineOptionDef* option = AppCommandLineOptions; option->name; ++option)
        if (std::strcmp(option->name, name) == 0)
            return option;
    return nullptr;
}

// These three are not in the option table, so without this test ReportArgumentProblems would log
// them as unknown.
bool IsInformationOption(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "--version") == 0;
}

// The table drops a wrong argument without a word; the user is told which
// one and why, so that nothing happens silently.
void ReportArgumentProblems(int argc, const char* const* argv)
{
    // Holds table names rather than whole arguments, so a repeat is noticed even when it comes
    // with a different value.
    std::set<std::string> given;
    for (int i = 1; i < argc && argv; ++i) {
        const char* argument = argv[i];
        if (!argument || std::strcmp(argument, "-") == 0 || IsInformationOption(argument))
            continue;
        if (argument[0] != '-') {
            Zel::LogWarning("AppParseCommandLine> argument '%s' is not an option and is ignored", argument);
            continue;
        }
        // Only two dashes introduce an option: "-quit" gives null here and is logged as unknown,
        // just like a misspelt name.
        const CXCommandLineOptionDef* option = argument[1] == '-' ? FindOption(argument + 2) : nullptr;
        if (!option) {
            Zel::LogWarning("AppParseCommandLine> unknown option '%s' is ignored (--help lists the options)", argument);
            continue;
        }
        // An option that takes an optional plain argument ("--drive <route>").
        if (option->Kind() == CXCommandLineOptionDef::kPositional) {
            // In "--drive --quit" the next argument starts with a dash and stays an option of its
            // own. In "--drive route --quit" the index steps over "route", which would otherwise
            // be logged as a plain argument.
            if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-')
                ++i;
        } else if (option->Kind() == CXCommandLineOptionDef::kValue) {
            // A value is missing only at the end of the arguments or at a null entry. In "--echo
            // --quit" the second argument is the text to echo, and this scan sees no quit option.
            if (i + 1 >= argc || !argv[i + 1]) {
                Zel::LogWarning("AppParseCommandLine> option '%s' needs a value and is ignored", argument);
                continue;
            }
            ++i;
        }
        // An option that lacked its value never gets here, so it does not count as a first use.
        if (!given.insert(option->name).second)
            Zel::LogWarning("AppParseCommandLine> option '%s' is given again; only its first use counts", argument);
    }
}

// A path from the command line: relative to the folder the program was
// started in, which start-up is about to leave.
CXString AbsoluteArgumentPath(const CXString& given)
{
    CXString path = given;
    if (!CXPath::IsAbsolutePath(path)) {
        // "data" given in "/srv/game" becomes "/srv/game/data"; an absolute path skips the join
        // and is only normalised.
        CXString folder = CXFileSystem::GetCurrentDirectory();
        CXPath::AppendPathComponent(folder, given.Text());
        path = folder;
    }
    CXPath::NormalizePath(path);
    return path;
}

// Makes the folder first and registers it second, so that the redirect is not recorded for a
// folder that could not be made. Each failure is logged and ends the function without stopping
// start-up.
void SetInstallationDataPath(const CXString& given)
{
    if (given.IsEmpty())
        return;
    const CXString folder = AbsoluteArgumentPath(given);
    // The override file that would win is looked for where start-up will
    // look for it: the program folder, not the build tree's.
    Zel::SetInstallationFolder(AppGetProgramFolder());
    // EnsureFolder runs only when nothing exists at the path yet.
    if (!CXFileSystem::Exists(folder) && !Zel::EnsureFolder(folder)) {
        Zel::LogError("AppParseCommandLine> cannot make the data folder '%s'; the data path is unchanged",
                      folder.Text());
        return;
    }
    if (!Zel::RegisterUserDataRedirect(folder)) {
        Zel::LogError("AppParseCommandLine> the data path cannot be set to '%s' (an override-data-path.txt is in "
                      "force, the folder is the root or home folder, or the redirect map cannot be written)",
                      folder.Text());
        return;
    }
    Zel::LogProgress("AppParseCommandLine> the data path of this installation is now '%s'", folder.Text());
}

} // namespace

void AppPrintHelp(FILE* out)
{
    std::fprintf(out, "%s\n\n", AppBuildLine().c_str());
    std::fprintf(out, "Usage: vosk [--option [value]]...\n\nOptions:\n");
    for (const CXCommandLineOptionDef* option = AppCommandLineOptions; option->name; ++option) {
        const std::string name = std::string("--") + option->name +
                                 (option->Kind() == CXCommandLineOptionDef::kValue
                                      ? " <value>"
                                      : (option->Kind() == CXCommandLineOptionDef::kPositional ? " [value]" : ""));
        // Names are padded to 34 columns so that the help texts line up. The longest,
        // "--setinstallationdatapath <value>", has 33 characters; one of more than 34 would print
        // whole but push its own text to the right.
        std::fprintf(out, "  %-34s %s\n", name.c_str(), option->help);
    }
    std::fprintf(out, "  %-34s %s\n", "--help, -h", "Prints this help and ends.");
    std::fprintf(out, "  %-34s %s\n", "--version", "Prints the build line and ends.");
    std::fprintf(out, "\nWithout --quit the program runs until it is asked to end (its last window closed, SIGINT or "
                      "SIGTERM).\nWith --quit it ends after its command line, with exit code 1 when the start-up "
                      "commands'\nreport has an error or cannot be written, 0 otherwise.\n");
}

std::string AppBuildLine()
{
    char line[96];
    // The text is cut at 95 characters plus the terminator if it should ever grow past the buffer.
    // The casts give the variadic call the exact types that %.1f and %d read, whatever the
    // constants are declared as.
    std::snprintf(line, sizeof line, "Vosk %.1f, build %d", double(AppState::kVersion), int(AppState::kBuildNumber));
    return line;
}

// Neither reads nor changes the parsed table, which lets WinMain call it before any set-up.
bool AppAnswerInformationOptions(int argc, const char* const* argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i])
            continue;
        // A value that an option takes is not itself an option.
        if (argv[i][0] == '-' && argv[i][1] == '-')
            if (const CXCommandLineOptionDef* option = FindOption(argv[i] + 2))
                if (option->Kind() == CXCommandLineOptionDef::kValue) {
                    // Steps over the value, so "--echo --help" prints no help: there "--help" is
                    // the text to echo. A positional option is not skipped this way, so "--drive
                    // --help" does print it.
                    ++i;
                    continue;
                }
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        version = version || std::strcmp(argv[i], "--version") == 0;
    }
    // Help wins when both are given; nothing is lost, since its text starts with the build line.
    if (help)
        AppPrintHelp(stdout);
    else if (version)
        std::printf("%s\n", AppBuildLine().c_str());
    std::fflush(stdout);
    return help || version;
}

bool AppParseCommandLine(int argc, const char* const* argv)
{
    CXCommandLine& table = CXCommandLine::Global();
    // The definitions go in before Parse, because they tell it which options exist and which of
    // them take a value.
    table.SetDefinitions(AppCommandLineOptions);
    table.Parse(argc, argv); // the verdict is not needed: bad options are just dropped
    // A separate walk over the same arguments that only logs; it leaves the table as Parse filled
    // it.
    ReportArgumentProblems(argc, argv);
    if (table.HasOption("setinstallationdatapath"))
        SetInstallationDataPath(table.GetValue("setinstallationdatapath", CXString()));
    // Start-up leaves the folder the program was started in; the picture's
    // path is taken relative to it now.
    const CXString screenshot = table.GetValue("screenshot", CXString());
    // With an error code the call does not throw. If the path cannot be made absolute the result
    // is empty, which reads the same as no screenshot option. From "/home/u", "shots/../a.png"
    // becomes "/home/u/a.png".
    std::error_code code;
    g_screenshotPath = screenshot.IsEmpty()
                           ? std::string()
                           : std::filesystem::absolute(screenshot.Text(), code).lexically_normal().string();
    return true;
}

const std::string& AppScreenshotPath()
{
    return g_screenshotPath;
}

// Relies on AppParseCommandLine having filled the global table. The text options are tested by
// value rather than by presence, so an empty value skips the step.
void AppRunCommandLine()
{
    const CXCommandLine& table = CXCommandLine::Global();
    // The parser keeps an "echo" whose value is missing, with an empty value;
    // such an echo has nothing to say.
    const CXString echo = table.GetValue("echo", CXString());
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    if (!echo.IsEmpty())
        Zel::LogWarning("%s", echo.Text());
    if (table.HasOption("testrenderer")) {
        AppApplicationService::Get().TestRenderer();
        // Quits whether or not "quit" was given, because the return below skips the test for that
        // option.
        AppToolkitService::Get().RequestQuit();
        return; // the renderer test is all that runs
    }
    if (table.HasOption("repairdatabase"))
        AppOperationsService::Get().RepairDatabaseAtStartup();
    const CXString scriptFile = table.GetValue("scriptfile", CXString());
    const CXString command = table.GetValue("holvarutil", CXString());
    // Either option is enough to run the commands. "outfile" and "kobtask" are read only inside
    // this block, so on their own they do nothing here.
    if (!scriptFile.IsEmpty() || !command.IsEmpty()) {
        const bool clean = AppContentManagerService::Get().RunStartupCommands(
            scriptFile, command, table.GetValue("outfile", CXString()), table.HasOption("kobtask"));
        // Only sets a flag: the remaining options are still acted on, and AppExitCode reads the
        // flag at the end.
        if (!clean)
            AppState::Get().SetStartupCommandFailed();
    }
    const CXString content = table.GetValue("installcontent", CXString());
    if (!content.IsEmpty())
        AppOperationsService::Get().InstallContent(content);
    const CXString link = table.GetValue("downloadcontent", CXString());
    if (!link.IsEmpty())
        AppOperationsService::Get().DownloadContent(link);
    // The && keeps Drive from being called without the option; a false result from it is recorded
    // in the same flag as a failed script.
    if (table.HasOption("drive") && !AppApplicationService::Get().Drive())
        AppState::Get().SetStartupCommandFailed();
    // Comes last so that the quit request is not made before the other options have been acted on.
    if (table.HasOption("quit"))
        AppToolkitService::Get().RequestQuit();
}
