#include "VoskCommandService.h"

#include "HolvarComandLineUtil_Endpoint.h"
#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "net/CXStreamTCP.h"
#include "results/VoskLogToResultsLog.h"

#include <string>

std::unique_ptr<CXTCPServerDaemon::Endpoint> VoskCommandService::MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                                    std::unique_ptr<CXStreamTCP> stream)
{
    return CreateCommandEndpoint(daemon, std::move(stream));
}

void VoskCommandService::RunStartupCommands(const CXString& scriptFile, const CXString& command,
                                            const CXString& outFile, bool inTaskWindow)
{
    if (inTaskWindow)
        Zel::LogWarning("VoskCommandService::RunStartupCommands> task windows are not available yet; the commands "
                        "run before start-up goes on");
    ResultsLog results;
    {
        UtilCommandContext context(&results);
        VoskLogToResultsLog route(CXString("HolvarUtil"), KUID(), &results);
        const CXString program = CXGetExecutablePath();
        if (!scriptFile.IsEmpty()) {
            const std::string line = std::string("\"@") + scriptFile.Text() + "\"";
            context.ParseAndRun(program, line.c_str());
        }
        if (!command.IsEmpty())
            context.ParseAndRun(program, command.Text());
    }
    if (outFile.IsEmpty())
        return;
    UtilCommandContext resolver(&results);
    const CXString path = ResolveCommandPath(resolver, outFile.Text());
    const CXString report = FormatResultsLogReply(results);
    if (!WriteCommandOutputFile(path, report.Text(), report.Length()))
        Zel::LogWarning("VoskCommandService::RunStartupCommands> cannot write the report to '%s'", path.Text());
}
