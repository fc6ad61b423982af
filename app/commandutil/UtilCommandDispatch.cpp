#include "UtilCommandDispatch.h"

#include "UtilAssetCommands.h"
#include "UtilCommandContext.h"
#include "UtilCommandServices.h"
#include "UtilGeneralCommands.h"
#include "containers/TagContainer.h"
#include "results/VoskLogToResultsLog.h"
#include "text/CXTextBuilder.h"
#include "threads/CXThreadDelegate.h"
#include "time/CXClock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBuildNumber = 76401;

const char* const kHelpText[] = {
    "Welcome to the Holvar Util Tool!",
    "This is a simple command line tool to perform several content management functions to install/delete/modify "
    "assets.",
    "----------------------------------------------------------",
    "HolvarUtil help - Display this help text.",
    "HolvarUtil version - Display the HolvarUtil build version.",
    "HolvarUtil echo <text> - Echo the supplied text.",
    "HolvarUtil time - Echoes the current time in RFC 822 format.",
    "HolvarUtil list <KUID> - Parses the specified kuid list into the results.",
    "HolvarUtil setlanguage <langCode> - Set the Holvar language to the language code supplied (eg. US, FR, RU, etc).",
    "HolvarUtil installCDP <PATH> - Install an asset from a CDP file.",
    "HolvarUtil installfrompath <PATH> - Install an asset from a directory.",
    "HolvarUtil installfromtsy <KUID> - Install an asset from the Belko Tessary. Multiple KUIDs may be specified as "
    "multiple arguments.",
    "HolvarUtil edit <KUID> - Open an asset for editing. Multiple KUIDs may be specified as multiple arguments.",
    "HolvarUtil printconfig <KUID> - Print a config file to stdout.",
    "HolvarUtil backupkeywords - Backup all the keywords of your assets.",
    "HolvarUtil importkeywords - Import keywords into the Holvar Asset Database.",
    "HolvarUtil add-keyword <keyword> <KUID>.. - Add a keyword to the specified assets.",
    "HolvarUtil remove-keyword <keyword> <KUID>.. - Remove a keyword from the specified assets.",
    "HolvarUtil search-by-keyword <keyword> - Returns a list of all assets with the specified keyword.",
    "HolvarUtil commit <KUID> - Commit any edits that have been made to the specified asset. Multiple KUIDs may be "
    "specified as multiple arguments.",
    "HolvarUtil revert <KUID> - Discard any edits that have been made to the specified asset. Multiple KUIDs may be "
    "specified as multiple arguments.",
    "HolvarUtil delete <KUID> - Delete the specified asset from disk. Multiple KUIDs may be specified as multiple "
    "arguments.",
    "HolvarUtil list-latest-versions <KUID> - Get the latest known version of an asset. Multiple KUIDs may be "
    "specified as multiple arguments.",
    "HolvarUtil list-dependencies <KUID> - Get an assets direct dependencies.",
    "HolvarUtil list-dependants <KUID> - Get an assets direct dependants.",
    "HolvarUtil generateKUID - Generate a new KUID number in the local user's KUID range.",
    "HolvarUtil createCDP <Output Filename.cdp> <kuid> - Export assets to a CDP file. Multiple KUIDs may be "
    "specified as multiple arguments.",
    "HolvarUtil repairdatabase - Repairs the Holvar Asset Database.",
    "HolvarUtil authors - List of all the authorIDs that have content in the game.",
    "HolvarUtil searchbycategory [-a] <CategoryList>  - List all the local assets with a category set in this "
    "format, \"CMP;MESH|BD;-ACTV|VE|SCEN\". Use the -a parameter if you want to search the Tessary as well.",
    "HolvarUtil filterbystatus <status> <KUID> - List all assets from the specified list which match the specified "
    "status flags.",
    "HolvarUtil importconsists <PATH> - Import an old style Planner consist list, creating consist assets for any "
    "unknown entries.",
    "HolvarUtil setnextcontentid <int> - Provides a 'next content ID' hint for the KUID generator.",
    "HolvarUtil status <KUID> - Print the status of the specified asset.",
    "\tThis will output <KUID> : <Flags> : <category> : <username> where flags are a series of letters with case "
    "indicating boolean state. (Capital letters are flagged true and lowercase are flagged false.)",
    "\tEe - The asset is open for edit.",
    "\tIi - The asset is installed locally.",
    "\tAa - The asset is present in a backup archive.",
    "\tBb - The asset is builtin or packaged content.",
    "\tDd - The asset is on the Tessary.",
    "\tLl - The asset is locally modified.",
    "\tMm - The asset has missing dependencies.",
    "\tFf - The asset is faulty.",
    "\tOo - The asset is obsolete.",
    "\tUu - The asset has an update available.",
    "HolvarUtil validate <KUID> - Perform validation and display any errors or warnings relating to this asset.",
    "HolvarUtil convert-config <PATH> - Converts a config.txt file to config.chump or vice versa.",
    "HolvarUtil encrypt <PATH> - Encrypt a script file (gs --> gse).",
    "HolvarUtil export-package <device-type> <package-name> <package-build-number> [<dependency-package-name> ...] "
    "<kuid> - Export assets to a device package. Multiple KUIDs may be specified as multiple arguments.",
    "HolvarUtil update-package <package-name> Update prebuilt data within a package.",
    "HolvarUtil install-package <PATH> - Install a package from the specified path.",
    "HolvarUtil uninstall-package <package-name> - Uninstall the specified package.",
    "HolvarUtil list-package-assets <package-name> - List the assets available in the specified package.",
    "HolvarUtil downloadcontentlistings - Fully download the latest content listings.",
    "HolvarUtil listbuilds <PATH> - Print the list of installed build numbers to a file.",
    "HolvarUtil quit - Requests the GUI to close.",
    "HolvarUtil async <command..> - Begins running the specified command asynchronously.",
    "HolvarUtil sync - Waits for all async commands to complete.",
    "HolvarUtil wait <seconds> - Pause for the specified number of seconds.",
    "HolvarUtil @<file.txt> - Batch-execute a series of commands from the specified text file (every argument must "
    "be between double quotes.)",
    " Every line of that text file will be processed like a separate call to HolvarUtil.",
    " set <variable> <command..> - Used in a batch file, runs the specified command and overwrites the named "
    "variable with the result.",
    " append <variable> <command..> - Used in a batch file, runs the specified command and appends the result into "
    "the named variable.",
    " iferr <variable> <command..> - Used in a batch file, runs the specified command only if the named variable "
    "contains one or more errors.",
    " iferrflag <command..> - Used in a batch file, runs the specified command only if an error has occurred in the "
    "batch file execution up to this point.",
    " ifnone <variable> <command..> - Used in a batch file, runs the specified command only if the named variable "
    "contains no assets.",
    " ifhas <variable> <command..> - Used in a batch file, runs the specified command only if the named variable "
    "contains one or more assets.",
    " print <variable> - Used in a batch file, prints the content of the named variable.",
    " printerrors <variable> - Used in a batch file, prints any errors contained in the named variable.",
    " abort <TEXT> - Used in a batch files, aborts processing of the batch file immediately without raising any "
    "further errors. If arguments are present, they are logged as a single error string.",
    " $(<variable>) - Used as a command parameter in a batch file, replaced with the KUID(s) from the specified "
    "variable.",
};

std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Every argument followed by one blank.
std::string JoinArguments(int32_t argc, const char* const* argv, int32_t first)
{
    std::string text;
    for (int32_t i = first; i < argc; ++i)
        text += std::string(argv[i]) + " ";
    return text;
}

bool HasAssetSubject(ResultsLog& log)
{
    log.Lock();
    bool found = false;
    const uint32_t count = log.GetEntryCount();
    for (uint32_t i = 0; i < count && !found; ++i)
        found = bool(log.GetEntry(i).subject);
    log.Unlock();
    return found;
}

// "iferr", "ifnone", "ifhas": the command after the name runs on this context.
int32_t RunIf(UtilCommandContext& context, ResultsLog& log, bool condition, int32_t argc, const char* const* argv)
{
    if (!condition || argc <= 3) {
        log.MarkRead();
        return 0;
    }
    if (context.RunCommandTail(argc, argv, 3) != 0)
        return -1; // the log stays unread
    log.MarkRead();
    return 0;
}

int32_t SetOrAppend(UtilCommandContext& context, int32_t argc, const char* const* argv, bool empty)
{
    ResultsLog& log = context.NamedLog(CXString(argv[2]));
    if (empty)
        log.Assign(ResultsLog());
    if (argc <= 3)
        return 0;
    UtilCommandContext child(context, true);
    child.PushLog(&log);
    const int32_t result = child.RunCommandTail(argc, argv, 3);
    child.PopLog();
    log.MarkRead();
    if (child.IsStopped())
        context.Stop();
    return result;
}

void CopyEntries(ResultsLog& from, ResultsLog* to, bool errorsOnly)
{
    if (!to || &from == to)
        return;
    if (errorsOnly)
        to->AddErrorsFrom(from);
    else
        to->AddEntriesFrom(from);
    from.MarkRead();
}

std::string TimeText(int32_t argc, const char* const* argv)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int64_t seconds = CXClock::RealtimeNanos() / 1000000000;
    std::string text = "nil";
    std::tm fields{};
    const time_t now = time_t(seconds);
    if (gmtime_r(&now, &fields)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[fields.tm_wday % 7],
                      fields.tm_mday, months[fields.tm_mon % 12], fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                      fields.tm_sec);
        text = buffer;
    }
    if (argc > 2)
        text += " - " + JoinArguments(argc, argv, 2);
    return text;
}

// An "async" job: the command on a child of the caller's context (made on the
// caller's thread before "async" returns), reporting into a log the caller's
// context keeps until "sync".
class AsyncCommandJob
{
public:
    AsyncCommandJob(UtilCommandContext& caller, std::vector<CXString> parameters)
        : m_log(caller.NewJobLog()), m_child(caller, true), m_caller(caller), m_parameters(std::move(parameters))
    {
        m_child.PushLog(m_log);
    }
    void Run()
    {
        VoskLogToResultsLog route(CXString("HolvarUtil async"), KUID(), m_log);
        m_child.RunCommandFrom(m_parameters, 0);
        if (m_child.IsStopped())
            m_caller.Stop();
    }

private:
    ResultsLog* m_log;
    UtilCommandContext m_child;
    UtilCommandContext& m_caller;
    std::vector<CXString> m_parameters;
};

} // namespace

int32_t DispatchUtilCommand(UtilCommandContext& context, int32_t argc, const char* const* argv)
{
    const std::string key = Lower(argv[1]);
    const std::string firstKey = argc > 2 ? Lower(argv[2]) : std::string();
    const int32_t args = argc - 2;
    auto is = [&](const char* name) { return key == name; };

    if (is("help")) {
        for (const char* line : kHelpText)
            context.Log(ResultsLevelSuccess, line);
        return 0;
    }
    if (is("version")) {
        const std::string text = "Build " + std::to_string(kBuildNumber);
        context.Log(ResultsLevelSuccess, text.c_str());
        return 0;
    }
    if (is("cd") && args == 1) {
        std::string folder = argv[2];
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        if (!folder.empty() && folder[0] == '/') {
            context.SetCurrentFolder(CXString(folder.c_str()));
        } else {
            CXString joined = context.CurrentFolder();
            joined.AppendPathComponent(folder.c_str());
            joined.NormalizePath();
            context.SetCurrentFolder(joined);
        }
        return 0;
    }
    if (is("installedversionlo"))
        return 164;
    if (is("installedversionhi"))
        return 1;
    if (is("installedbuildnumberlo"))
        return 113;
    if (is("installedbuildnumberhi"))
        return 298;
    if (is("getinstallationdatapath") && args == 0)
        return RunGetInstallationDataPath(context);
    if (is("uninstall-userdata") && args == 0)
        return RunUninstallUserData(context);
    if (is("echo")) {
        context.Log(ResultsLevelSuccess, JoinArguments(argc, argv, 2).c_str());
        return 0;
    }
    if (is("rem") || is("//"))
        return 0;
    if (is("time")) {
        context.Log(ResultsLevelSuccess, TimeText(argc, argv).c_str());
        return 0;
    }
    if (is("abort")) {
        context.Stop();
        if (args > 0)
            context.Log(ResultsLevelError, JoinArguments(argc, argv, 2).c_str());
        return 0;
    }
    if (is("quit") && args == 0) {
        context.Stop();
        UtilCommandServices::Get().RequestQuit();
        return 0;
    }
    if (is("async") && args >= 1) {
        std::vector<CXString> parameters;
        for (int32_t i = 2; i < argc; ++i)
            parameters.emplace_back(argv[i]);
        auto job = std::make_shared<AsyncCommandJob>(context, std::move(parameters));
        context.AddJob(std::unique_ptr<CXThreadDelegate>(CXThreadDelegate::Create([job] { job->Run(); })));
        return 0;
    }
    if (is("sync") && args == 0) {
        context.WaitForJobs();
        return 0;
    }
    if (is("wait") && args == 1) {
        int32_t seconds = -1;
        if (std::sscanf(argv[2], "%d", &seconds) != 1)
            seconds = -1;
        if (seconds < 0)
            return -1;
        // A program that is ending (a quit request, a stop signal) does not
        // wait the time out: its shutdown would wait for this session.
        for (int32_t i = 0; i < seconds && !context.IsStopped() && !UtilCommandServices::Get().IsQuitRequested(); ++i) {
            CXClock::SleepMillis(1000);
            UtilCommandServices::Get().RunHousekeeping();
        }
        return 0;
    }
    if (is("installedversion"))
        return 420;
    if (is("installedbuildnumber"))
        return kBuildNumber;

    // Every later command needs the asset database loaded.
    UtilCommandServices::Get().WaitForDatabaseLoad();

    if (is("setlanguage"))
        return RunSetLanguage(context, firstKey);
    if (is("registeraccount") && args == 2)
        return RunRegisterAccount(context, argv[2], argv[3]);
    if (is("closekobdaemon") || is("preuninstall"))
        return 0;
    if (is("setnextcontentid"))
        return RunSetNextContentId(context, firstKey);
    if (is("downloadcontentlistings"))
        return RunDownloadContentListings(context);
    if (is("listbuilds"))
        return RunListBuilds(context, argc, argv);
    if (is("patch-finalise"))
        return RunPatchFinalise(context, argc, argv, firstKey);
    if (is("setmaxbackupfolders"))
        return RunSetMaxBackupFolders(context, argc, argv);
    if ((is("set") || is("append")) && args >= 1)
        return SetOrAppend(context, argc, argv, is("set"));
    if (is("iferr") && args >= 1) {
        ResultsLog& log = context.NamedLog(CXString(argv[2]));
        return RunIf(context, log, log.GetErrorCount() > 0, argc, argv);
    }
    if (is("iferrflag") && args >= 1) {
        const bool failed =
            context.HasFailed() ||
            (context.CurrentLog() && uint32_t(context.CurrentLog()->GetErrorCount()) > context.BaselineErrors());
        if (!failed)
            return 0;
        return context.RunCommandTail(argc, argv, 2) != 0 ? -1 : 0;
    }
    if ((is("ifnone") || is("ifhas")) && args >= 1) {
        ResultsLog& log = context.NamedLog(CXString(argv[2]));
        const bool has = HasAssetSubject(log);
        return RunIf(context, log, is("ifhas") ? has : !has, argc, argv);
    }
    if ((is("print") || is("printerrors")) && args == 1) {
        CopyEntries(context.NamedLog(CXString(argv[2])), context.CurrentLog(), is("printerrors"));
        return 0;
    }

    bool handled = false;
    const int32_t result = DispatchAssetCommand(context, key, firstKey, argc, argv, handled);
    if (handled)
        return result;

    context.LogFilled(ResultsLevelError, "Invalid argument specified: $(ARGUMENT)\n", "$(ARGUMENT)", key.c_str());
    return -1;
}
