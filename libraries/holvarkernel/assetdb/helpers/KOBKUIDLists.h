#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

class KUIDBlockList;
class KUIDSet;

// Conversions between KUID lists and configuration containers. The null KUID
// is never added.

// Appends when not already in the list.
void AddKUIDToList(const KUID& kuid, KUIDBlockList& list);
void AddKUIDToSet(const KUID& kuid, KUIDSet& set);
// Every child read as a KUID (null by default), appended when new.
void CollectKUIDsFromContainer(const TagContainer& container, KUIDBlockList& list);
// Text children parsed leniently (bare forms too) and 8-byte KUID children.
void CollectKUIDTags(const TagContainer& container, KUIDSet& set);
// The strict form (bracketed texts only), descending into child containers.
void CollectKUIDTagsRecursive(const TagContainer& container, KUIDSet& set);
// KUID tags named "0", "1", "2" ... in list or set order, in a new container.
void KUIDListToContainer(TagContainer& out, const KUIDBlockList& list);
void KUIDSetToContainer(TagContainer& out, const KUIDSet& set);
