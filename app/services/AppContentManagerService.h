#pragma once

#include "AppServiceSlot.h"
#include "net/CXTCPServerDaemon.h"
#include "text/CXString.h"

#include <memory>

class CXStreamTCP;

// The content manager: its windows, thumbnails and command sessions.
class AppContentManagerService : public AppServiceSlot<AppContentManagerService>
{
public:
    virtual ~AppContentManagerService() = default;

    virtual void CloseContentWindows() {}
    // A new content-manager window, shown; the default says it is not there yet.
    virtual bool OpenContentWindow();
    // The developer menu's "run a command": a task window asking for a
    // command line of the utility; the default says it is not there yet.
    virtual bool OpenUtilityCommandPrompt();
    virtual void StopContentThumbnails() {}
    // At the end of start-up, unless the program quits: the windows the
    // program opens on a desktop. The default opens none.
    virtual void OpenStartupWindows() {}
    // A session of the local command endpoint for an accepted connection;
    // null serves nothing (the connection is closed).
    virtual std::unique_ptr<CXTCPServerDaemon::Endpoint> MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                            std::unique_ptr<CXStreamTCP> stream);
    // The command-line utility's start-up commands: the script file (a batch
    // of commands), then the one command, both into one results log whose
    // report replaces the out file's contents when one is named. In a task
    // window (the "kobtask" option) they would not hold up start-up. True
    // when the report has no error and, when asked for, was written. The
    // defaults say that the step is not available yet (false).
    virtual bool RunStartupCommands(const CXString& scriptFile, const CXString& command, const CXString& outFile,
                                    bool inTaskWindow);
};
