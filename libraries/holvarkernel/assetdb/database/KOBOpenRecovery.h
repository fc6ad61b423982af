#pragma once

#include <cstdint>

class AssetIndex;

// What a program killed part way through a write leaves for the next open of
// the database to put right. Both run once the index is loaded, before its
// users are told it is ready; both log what they change.

// Records "open for editing" whose working copy is gone (a commit killed
// after it dropped the working copy, before the index was written): with a
// local or original copy the asset is installed again and its record read
// from that copy's configuration; without one, a complete archive at the
// asset's own place in "local" (what such a commit of a new asset wrote) is
// taken as its local copy; failing that the asset gets an empty working
// copy, so commit, edit and revert can act on it. Returns how many records
// changed.
uint32_t KOBRecoverInterruptedEdits(AssetIndex& index);

// The temporaries of writers that are no longer running: "copytempsrc<pid>-*"
// and "package-*-<pid>-<n>" folders of copies and installs in the database's
// temporary folder, and "temp<pid>-<n>.tmp" archives of commits in the
// "local" and "original" hash folders. A live process's temporaries (this
// one's among them) are never touched. Returns how many went.
uint32_t KOBRemoveLeftoversOfDeadWriters();

// The process id a temporary's name carries after the prefix ("<prefix><pid>-..."),
// or for "package-" folders in the next-to-last '-' field; 0 when none.
int32_t KOBTemporaryOwner(const char* name, const char* prefix);
