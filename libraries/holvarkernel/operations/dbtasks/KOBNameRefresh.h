#pragma once

// The process's one background refresh of localised asset names, for the
// shell: started after the interface language changed (or when the index
// reports its names stale), stopped and waited for before the database
// closes. Its task is a plain one nobody watches; its thread is
// "KOBTaskRefreshLocalisedAssetNames".

// Starts a refresh unless one runs; a finished one is put away first. True
// when a refresh runs after the call.
bool KOBStartLocalisedNameRefresh();
// Whether the background refresh runs.
bool KOBIsLocalisedNameRefreshRunning();
// Asks a running refresh to stop, waits for it and puts it away.
void KOBStopLocalisedNameRefresh();
