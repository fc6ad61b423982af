#pragma once

#include "services/AppContentManagerService.h"

#include "services/AppOperationsService.h"

// The "installcontent" option: a content installation job with its window;
// "downloadcontent": the content download of the asset a
// "holvar://install/<kuid>" link names, in its "Asset Download" window.
class VoskContentOperations final : public AppOperationsService
{
public:
    void InstallContent(const CXString& path) override;
    void DownloadContent(const CXString& link) override;
};

// The content manager's part so far: the command endpoint's sessions and
// the start-up commands, through the command interpreter.
class VoskCommandService final : public AppContentManagerService
{
public:
    std::unique_ptr<CXTCPServerDaemon::Endpoint> MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                    std::unique_ptr<CXStreamTCP> stream) override;
    bool RunStartupCommands(const CXString& scriptFile, const CXString& command, const CXString& outFile,
                            bool inTaskWindow) override;
    bool OpenContentWindow() override;
    bool OpenUtilityCommandPrompt() override;
    void OpenStartupWindows() override;
    void CloseContentWindows() override;
    void StopContentThumbnails() override;

    // The program runs on a desktop (the SDL driver took the display).
    static void SetOnDesktop(bool onDesktop);
};
