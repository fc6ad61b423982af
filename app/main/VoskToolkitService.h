#pragma once

#include "services/AppToolkitService.h"
#include "shell/CageShellServices.h"

// The desktop toolkit as the shell sees it: its keyboard routing, its window
// list, its holder window and its quit request; and the shell as the toolkit
// sees it, whose quit request sets the shell's quit flag.
class VoskToolkitService final : public AppToolkitService, public CageShellServices
{
public:
    bool RouteKey(MSG& message) override;
    CXMessageTarget* FrontmostWindow(bool includeHidden) override;
    void RequestQuit() override;
    void DestroyControlHost() override;

    void QuitApplication() override;
};
