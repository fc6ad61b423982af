#include "VoskCommandService.h"

#include "HolvarComandLineUtil_Endpoint.h"
#include "results/ResultsLogWindow.h"
#include "list/HolvarContentList.h"
#include "tasks/KOBTaskDisable.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/ContentDownloadServices.h"
#include "tasks/KOBTaskInstallContent.h"
#include "strings/InterfaceTextDB.h"
#include "thumbnails/HolvarContentImages.h"
#include "window/HolvarContentWindow.h"
#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "log/ZelLogChannel.h"
#include "system/CXCommandLine.h"
#include "paths/CXFileSystem.h"
#include "net/CXStreamTCP.h"
#include "results/VoskLogToResultsLog.h"

#include <atomic>
#include <string>

namespace {

std::atomic<bool> s_onDesktop{false};

} // namespace

void VoskCommandService::SetOnDesktop(bool onDesktop)
{
    s_onDesktop.store(onDesktop);
    // Content tasks show their results windows on a desktop; headless they run windowless.
    ContentTaskWindowFactory::Install(onDesktop ? &ResultsLogWindow::Factory() : nullptr);
}

bool VoskCommandService::OpenContentWindow()
{
    return HolvarContentWindow::OpenNew() != nullptr;
}

bool VoskCommandService::OpenUtilityCommandPrompt()
{
    return ResultsLogWindow::OpenUtilityCommandPrompt() != nullptr;
}

void VoskCommandService::OpenStartupWindows()
{
    // The launcher is the first window; the content manager opens over it when
    // the command line brings content in, so what arrives is in view.
    const CXCommandLine& line = CXCommandLine::Global();
    if (s_onDesktop.load() && (line.HasOption("installcontent") || line.HasOption("downloadcontent")))
        OpenContentWindow();
}

void VoskCommandService::CloseContentWindows()
{
    HolvarContentWindow::CloseAll();
    // Every task is windowless now; their jobs are asked to stop and awaited.
    KOBTaskHolvarContent::CancelAllAndWait();
    // The lists' queries end before the database they read goes.
    HolvarContentListThread::StopAll();
}

void VoskContentOperations::InstallContent(const CXString& path)
{
    KOBTaskInstallContent::PathSet paths = {path};
    const Zel::PString title = InterfaceTextDB::GetString("$kobtask_inst_title", true);
    KOBTaskHolvarContent::StartWithWindow(CXString(title.TextOrEmpty()), new KOBTaskInstallContent(paths, true), true);
}

void VoskContentOperations::DownloadContent(const CXString& link)
{
    const KUID kuid = ContentDownloadServices::KUIDFromInstallLink(link.Text());
    if (kuid.IsNull()) {
        Zel::LogWarning("VoskContentOperations::DownloadContent> not an install link naming an asset; ignored");
        return;
    }
    ContentDownloadServices::StartDownload({kuid});
}

void VoskCommandService::StopContentThumbnails()
{
    HolvarContentImages::ShutdownGlobal();
}

std::unique_ptr<CXTCPServerDaemon::Endpoint> VoskCommandService::MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                                    std::unique_ptr<CXStreamTCP> stream)
{
    return CreateCommandEndpoint(daemon, std::move(stream));
}

bool VoskCommandService::RunStartupCommands(const CXString& scriptFile, const CXString& command,
                                            const CXString& outFile, bool inTaskWindow)
{
    ResultsLog results;
    if (inTaskWindow) {
        // Each runs in a "HolvarUtil" task window of its own, which keeps its
        // output; start-up goes on at once, and the report below holds none.
        if (!scriptFile.IsEmpty()) {
            const std::string line = std::string("@") + scriptFile.Text();
            KOBTaskHolvarContent::StartWithWindow(CXString("HolvarUtil"), new KOBTaskCommandLine(CXString(line.c_str())),
                                                  false);
        }
        if (!command.IsEmpty())
            KOBTaskHolvarContent::StartWithWindow(CXString("HolvarUtil"), new KOBTaskCommandLine(command), false);
    } else {
        UtilCommandContext context(&results);
        VoskLogToResultsLog route(CXString("HolvarUtil"), KUID(), &results);
        const CXString program = CXGetExecutablePath();
        // The file runs as a batch of its own lines; no "@file" line of the
        // task window's runner goes into the report.
        if (!scriptFile.IsEmpty())
            context.RunBatchFile(program, ResolveCommandPath(context, scriptFile.Text()));
        if (!command.IsEmpty())
            context.ParseAndRun(program, command.Text());
    }
    const bool clean = results.GetErrorCount() == 0;
    if (outFile.IsEmpty())
        return clean;
    UtilCommandContext resolver(&results);
    const CXString path = ResolveCommandPath(resolver, outFile.Text());
    const CXString report = FormatResultsLogReply(results);
    if (!WriteCommandOutputFile(path, report.Text(), report.Length())) {
        Zel::LogError("VoskCommandService::RunStartupCommands> cannot write the report to '%s'", path.Text());
        return false;
    }
    return clean;
}
