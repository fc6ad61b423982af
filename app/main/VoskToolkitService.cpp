/*
 * Passes the shell's toolkit calls on to the window layer and sets the shell's quit flag when the
 * toolkit asks to quit.
 */
#include "VoskToolkitService.h"

#include "AppState.h"
#include "native/NativeUIElement.h"
#include "toplevel/UIWindow.h"

bool VoskToolkitService::RouteKey(MSG& message)
{
    return RouteNativeMessage(message);
}

CXMessageTarget* VoskToolkitService::FrontmostWindow(bool includeHidden)
{
    return UIWindow::GetFrontWindow(includeHidden);
}

void VoskToolkitService::RequestQuit()
{
    UIWindow::QuitApplication();
}

void VoskToolkitService::DestroyControlHost()
{
    DestroyHolderWindow();
}

void VoskToolkitService::QuitApplication()
{
    // Set before the quit message is posted, so whoever handles that message finds the flag up.
    AppState::Get().SetQuitFlag();
    PostQuitMessage(0);
}
