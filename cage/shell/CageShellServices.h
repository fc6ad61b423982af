#pragma once

#include "Win32.h"
#include "text/CXString.h"

class CXMenu;

// What the toolkit needs of the application shell above it: the menu bar of
// top-level windows, menu commands, and the quit request that ends the
// message loop. The program's composition root installs the shell's own;
// the defaults build bars from the menu-bar menus, hand menu commands to the
// menu that built them and quit by posting WM_QUIT.
class CageShellServices
{
public:
    virtual ~CageShellServices() = default;

    // The installed services, or the defaults.
    static CageShellServices& Get();
    // Not owned; null puts the defaults back.
    static void Install(CageShellServices* services);

    virtual void AttachMenuBar(HWND window);
    virtual void DetachMenuBar(HWND window);
    // A WM_MENUCOMMAND; true when a menu took it.
    virtual bool DispatchMenuCommand(HMENU menu, int position);
    // The application's quit flag is set and WM_QUIT posted.
    virtual void QuitApplication();
    // The installation's resources folder; the default is the one start-up
    // found (the interface texts' folder), else the installation folder's
    // "Resources".
    virtual CXString GetResourcesFolder();
    // Runs a pop-up of the menu (and its submenus) at the screen point; on a
    // choice, true with the menu the item belongs to and its index. The
    // default builds a native pop-up menu owned by the holder window.
    virtual bool TrackPopupMenu(CXMenu& menu, int32_t screenX, int32_t screenY, CXMenu*& chosenMenu,
                                int32_t& chosenIndex);
};

// The resources folder, then "cage", "win32" and the file name.
CXString GetToolkitResourcePath(const CXString& fileName);
