#include "VoskCommandService.h"

#include "HolvarComandLineUtil_Endpoint.h"
#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "log/ZelLogChannel.h"
#include "net/CXStreamTCP.h"
#include "paths/CXFileSystem.h"
#include "results/VoskLogToResultsLog.h"


#include <cstdio>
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
    // Written beside the target and moved into place, so a failed write
    // leaves the old report whole.
    const std::string temporary = std::string(path.Text()) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    const bool written = out && std::fwrite(report.Text(), 1, report.Length(), out) == report.Length();
    const bool closed = out && std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.Text()) != 0) {
        std::remove(temporary.c_str());
        Zel::LogWarning("VoskCommandService::RunStartupCommands> cannot write the report to '%s'", path.Text());
    }
}
