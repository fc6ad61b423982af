/*
 * Provides the shell's services to the rest of the program: menu bars, pop-up menus, quitting and
 * the resources folder. Callers reach them through Get, which answers the installed object or else
 * a built-in default. Menu bar work is passed on to the CXMenu functions, while a pop-up is built
 * here as a temporary native menu, and the command id it returns is mapped back to a menu and an
 * item index.
 */
#include "shell/CageShellServices.h"

#include <atomic>
#include <string>

#include <vector>

#include "Win32Menus.h"
#include "native/NativeUIElement.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "shell/CXMenu.h"
#include "shell/CageText.h"

namespace {

std::atomic<CageShellServices*> g_installed{nullptr};

struct NativeChoice
{
    CXMenu* menu;
    int32_t index;
};

// Command ids are positions in choices plus one (0 means no choice). A
// disabled item is greyed and cannot be chosen.
HMENU BuildNativeMenu(CXMenu& menu, std::vector<NativeChoice>& choices)
{
    HMENU native = CreatePopupMenu();
    if (!native)
        return nullptr;
    for (int32_t i = 0; i < menu.GetItemCount(); ++i) {
        const CXString title = menu.GetItemText(i);
        const uint32_t accelerator = menu.GetItemAccelerator(i);
        const std::u16string label = CageWide(CXMenuNativeLabel(title, accelerator));
        const UINT state = (menu.IsItemEnabled(i) ? MF_ENABLED : MF_GRAYED) | (menu.IsItemChecked(i) ? MF_CHECKED : 0u);
        if (CXMenu* sub = menu.GetSubmenu(i)) {
            HMENU child = BuildNativeMenu(*sub, choices);
            // Once appended, the child belongs to its parent, and destroying the top menu destroys
            // it too.
            if (child)
                AppendMenuW(native, MF_POPUP | state, reinterpret_cast<UINT_PTR>(child), label.c_str());
        } else if (CXMenuIsSeparatorLabel(title, accelerator)) {
            AppendMenuW(native, MF_SEPARATOR, 0, nullptr);
        } else {
            choices.push_back(NativeChoice{&menu, i});
            // The size is read after the push, which makes it the new entry's position plus one.
            AppendMenuW(native, MF_STRING | state, choices.size(), label.c_str());
        }
    }
    return native;
}

} // namespace

CageShellServices& CageShellServices::Get()
{
    static CageShellServices defaults;
    CageShellServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : defaults;
}

// Keeps the bare pointer without taking ownership, so the object must outlive its use; null brings
// the default back. The release store pairs with the load in Get, so a thread that sees the
// pointer also sees the object fully set up.
void CageShellServices::Install(CageShellServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

void CageShellServices::AttachMenuBar(HWND window)
{
    CXMenuInstallMenuBar(window);
}

void CageShellServices::DetachMenuBar(HWND window)
{
    CXMenuRemoveMenuBar(window);
}

bool CageShellServices::DispatchMenuCommand(HMENU menu, int position)
{
    return CXMenuHandleMenuCommand(menu, position);
}

void CageShellServices::QuitApplication()
{
    // Posts the quit message to the calling thread's queue and returns at once, so it has to be
    // called on the thread that runs the message loop.
    PostQuitMessage(0);
}

CXString CageShellServices::GetResourcesFolder()
{
    // The folder start-up settled for the installation's data, so the images
    // come from where the interface texts do; before that (tools, tests) the
    // installation folder's "Resources", which a developer build takes from
    // the source tree.
    const CXString& settled = Zel::GetResourcesPath();
    if (!settled.IsEmpty())
        return settled;
    CXString folder = CXGetInstallationFolder();
    if (folder.IsEmpty())
        folder = CXString(".");
    folder.AppendPathComponent("Resources");
    return folder;
}

bool CageShellServices::TrackPopupMenu(CXMenu& menu, int32_t screenX, int32_t screenY, CXMenu*& chosenMenu,
                                       int32_t& chosenIndex)
{
    // Reset first, so every false return leaves null and -1.
    chosenMenu = nullptr;
    chosenIndex = -1;
    std::vector<NativeChoice> choices;
    HMENU native = BuildNativeMenu(menu, choices);
    if (!native)
        return false;
    // Blocks until the pop-up closes and returns the id directly instead of sending a command
    // message. The menus recorded in choices must stay alive meanwhile.
    const BOOL id = ::TrackPopupMenu(native, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screenX, screenY, 0,
                                     GetHolderWindow(), nullptr);
    DestroyMenu(native);
    // Id 0 means dismissed or failed; checking the upper end as well keeps the index below within
    // choices.
    if (id <= 0 || static_cast<size_t>(id) > choices.size())
        return false;
    chosenMenu = choices[static_cast<size_t>(id) - 1].menu;
    chosenIndex = choices[static_cast<size_t>(id) - 1].index;
    return true;
}

CXString GetToolkitResourcePath(const CXString& fileName)
{
    CXString path = CageShellServices::Get().GetResourcesFolder();
    path.AppendPathComponent("cage");
    path.AppendPathComponent("win32");
    path.AppendPathComponent(fileName.Text());
    return path;
}
