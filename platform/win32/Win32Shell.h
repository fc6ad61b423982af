#pragma once

#include "Win32Base.h"
#include "Win32Com.h"
#include "Win32Types.h"

// The shell's known folders. On this system the documents folder is
// $XDG_DOCUMENTS_DIR (when absolute) or $HOME/Documents and the desktop
// $XDG_DESKTOP_DIR or $HOME/Desktop; without a home folder the query fails
// (E_FAIL) and path is left empty. Folders are not created.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;

// path: room for MAX_PATH (260) characters; a longer result fails.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, char* path);
