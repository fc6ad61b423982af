#include "UtilCommandServices.h"

#include "AppState.h"
#include "Win32.h"

CXString UtilCommandServices::GetDatabaseFolder(const char*)
{
    return CXString();
}

CXString UtilCommandServices::GetUserDataFolder()
{
    return AppState::Get().userDataFolder;
}

void UtilCommandServices::RequestQuit()
{
    AppState& state = AppState::Get();
    state.SetQuitFlag();
    // Commands run on session and job threads: the quit goes to the main thread's queue.
    if (state.mainThreadId != 0)
        PostThreadMessageW(state.mainThreadId, WM_QUIT, 0, 0);
}

bool UtilCommandServices::IsQuitRequested()
{
    return AppState::Get().IsQuitRequested();
}
