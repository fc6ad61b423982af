#pragma once

#include "assetdetails/DlgAssetDetailsWindow.h"

#include <functional>
#include <string>
#include <vector>

class KOBAssetInfo;

// How a world opens its one asset details window, for the script context's
// "install" command and the store listing. The window is made in the given
// window system the first time a world asks and is the world's until it is
// destroyed (each world keeps at most one; a destroyed window is never
// handed out). Each call resets the window, restores it from the menu bar
// and activates it.
//
// Threads: each world's calls come on its own world-state thread; the
// worlds' windows are kept under one mutex, never held while a window runs.
namespace AssetDetailsOpeners {

// The list's entry for a KUID; false for an asset without info (skipped).
using Lookup = std::function<bool(const KUID&, DlgAssetDetailsWindow::Asset&)>;

struct Setup
{
    UIWindowSystem* system = nullptr;
    AssetDetailsServices* services = nullptr;
    DownloadTaskSource* source = nullptr; // the installed one when null
    Lookup lookup;                        // the content database's when empty
};

// A world is whatever owns a window system: a world state, or a game
// window's world (its interface layer); the key is its address.
using WorldKey = const void*;

// True when at least one entry was added.
bool ShowAssetDetails(WorldKey world, const Setup& setup, const std::vector<KUID>& kuids);
// As above for one asset, which then becomes the selection.
bool ShowAssetDetails(WorldKey world, const Setup& setup, const KUID& kuid);
// True when the store item was added (not a duplicate address).
bool ShowStoreItemDetails(WorldKey world, const Setup& setup, const std::string& name, const CXURL& url);
// The world's window, or null.
DlgAssetDetailsWindow* Find(WorldKey world);

// The entry the content database gives: its name, downloadable when it is
// on the content service and either not installed or marked out of date.
DlgAssetDetailsWindow::Asset EntryFor(const KOBAssetInfo& info);
bool LookUpInDatabase(const KUID& kuid, DlgAssetDetailsWindow::Asset& out);

} // namespace AssetDetailsOpeners
