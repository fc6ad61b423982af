#pragma once

class KUID;
class KUIDSet;

// Cached status answers of the assets that depend on an asset go stale when
// that asset's own answers change. The refresh is queued on each dependant's
// lock, so it runs when the lock is next released, never on a thread that
// holds it now.

// The dependants of the obsoletion families of the set.
void QueueStatusRefreshForDependants(const KUIDSet& kuids);
// The dependants of one record's obsoletion family.
void QueueStatusRefreshForRecord(const KUID& kuid);
