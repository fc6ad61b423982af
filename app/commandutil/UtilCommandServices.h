#pragma once

#include "services/AppServiceSlot.h"
#include "text/CXString.h"

// What the commands need of the layers that are not built yet or sit beside
// them: the asset database's load and folders, the installation's data
// folder and the program's quit. The defaults answer from the shell's state.
class UtilCommandServices : public AppServiceSlot<UtilCommandServices>
{
public:
    virtual ~UtilCommandServices() = default;

    // Blocks until the asset database has finished loading.
    virtual void WaitForDatabaseLoad() {}
    // "packages", "builtin" or "local"; empty for any other name.
    virtual CXString GetDatabaseFolder(const char* which);
    virtual CXString GetUserDataFolder();
    // The quit flag set and the main thread's message loop ended.
    virtual void RequestQuit();
    virtual bool IsQuitRequested();
};
