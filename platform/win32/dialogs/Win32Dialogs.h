#pragma once
// The common dialogs: GetOpenFileNameW, GetSaveFileNameW, the shell's
// file-open dialog object (its folder-picking form above all) and the real
// message box. They are the layer's own windows and controls, listing the
// file system directly, so they behave the same headless, in tests and on
// every desktop. Paths are this system's native form: absolute from "/".

#include <functional>

#include "Win32.h"

// OPENFILENAMEW flags.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;

// Control ids of the file dialog, as Windows code knows them.
constexpr int stc1 = 0x0440; // the current folder
constexpr int lst1 = 0x0460; // folders and files
constexpr int cmb1 = 0x0470; // file types
constexpr int edt1 = 0x0480; // file name
constexpr int psh1 = 0x0400; // up one folder

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW
{
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter; // pairs of description and ";"-separated patterns, ending in an empty one
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based; 0 takes the first
    LPWSTR lpstrFile;   // in: initial name; out: the choice (see GetOpenFileNameW)
    DWORD nMaxFile;     // characters
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook; // with OFN_ENABLEHOOK: sees WM_INITDIALOG (lParam: this structure) and each message
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

// TRUE when a choice was made. One file: the full path, nFileOffset at its
// name and nFileExtension past its last "." (0 without one). Several files
// (OFN_ALLOWMULTISELECT with OFN_EXPLORER): the folder, NUL, each name and
// NUL, and a final NUL; nFileOffset is the first name's. FALSE on cancel
// (CommDlgExtendedError 0) or failure: a choice that does not fit nMaxFile is
// FNERR_BUFFERTOOSMALL with the characters needed in lpstrFile[0].
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
// As GetOpenFileNameW for one file; lpstrDefExt (with or without a leading
// "*." or ".") is added to a name typed without an extension, and
// OFN_OVERWRITEPROMPT asks before an existing file is chosen (No by default).
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The reason for the calling thread's last dialog failure, 0 for a cancel.
DWORD CommDlgExtendedError();

// The shell's items and its file dialog object.
enum SIGDN : uint32_t
{
    SIGDN_NORMALDISPLAY = 0,
    SIGDN_PARENTRELATIVEPARSING = 0x80018001,
    SIGDN_DESKTOPABSOLUTEPARSING = 0x80028000,
    SIGDN_FILESYSPATH = 0x80058000,
};

constexpr DWORD FOS_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD FOS_NOCHANGEDIR = 0x00000008;
constexpr DWORD FOS_PICKFOLDERS = 0x00000020;
constexpr DWORD FOS_FORCEFILESYSTEM = 0x00000040;
constexpr DWORD FOS_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD FOS_PATHMUSTEXIST = 0x00000800;
constexpr DWORD FOS_FILEMUSTEXIST = 0x00001000;
constexpr DWORD FOS_NODEREFERENCELINKS = 0x00100000;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return error == 0 ? 0 : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

inline constexpr CLSID CLSID_FileOpenDialog = {0xDC1C5A9C,
                                               0xE88A,
                                               0x4DDE,
                                               {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
inline constexpr IID IID_IShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IModalWindow = {0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
inline constexpr IID IID_IFileDialog = {0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
inline constexpr IID IID_IFileOpenDialog = {0xD57C7288,
                                            0xD4AD,
                                            0x4768,
                                            {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};

struct IShellItem : IUnknown
{
    virtual HRESULT GetParent(IShellItem** parent) = 0;
    // The text is allocated with CoTaskMemAlloc; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetDisplayName(SIGDN kind, LPWSTR* name) = 0;

protected:
    ~IShellItem() = default;
};

struct COMDLG_FILTERSPEC
{
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

struct IModalWindow : IUnknown
{
    // S_OK when chosen; HRESULT_FROM_WIN32(ERROR_CANCELLED) when cancelled.
    virtual HRESULT Show(HWND owner) = 0;

protected:
    ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow
{
    virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
    virtual HRESULT SetFileTypeIndex(UINT index) = 0;
    virtual HRESULT GetFileTypeIndex(UINT* index) = 0;
    virtual HRESULT SetOptions(DWORD options) = 0;
    virtual HRESULT GetOptions(DWORD* options) = 0;
    virtual HRESULT SetDefaultFolder(IShellItem* folder) = 0;
    virtual HRESULT SetFolder(IShellItem* folder) = 0;
    virtual HRESULT SetFileName(LPCWSTR name) = 0;
    virtual HRESULT SetTitle(LPCWSTR title) = 0;
    virtual HRESULT SetOkButtonLabel(LPCWSTR text) = 0;
    virtual HRESULT SetDefaultExtension(LPCWSTR extension) = 0;
    virtual HRESULT GetResult(IShellItem** item) = 0;
    virtual HRESULT ClearClientData() = 0;

protected:
    ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog
{
protected:
    ~IFileOpenDialog() = default;
};

// A shell item for an absolute path that exists; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) otherwise.
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bindContext, REFIID riid, void** item);

namespace win32 {

// Called on the dialog's thread with each common dialog (file, folder or
// message box) once it is shown and before it takes input: how tests and
// scripted runs drive the dialogs through messages. Per thread; an empty
// function removes it.
void SetCommonDialogObserver(std::function<void(HWND dialog)> observer);

// The window class of the common dialogs, for finding one.
inline constexpr const char16_t* kCommonDialogClass = u"VoskCommonDialog";

} // namespace win32
