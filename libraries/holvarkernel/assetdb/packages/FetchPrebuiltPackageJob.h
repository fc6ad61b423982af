#pragma once

#include "kuid/KUID.h"

class AssetIndex;

// The worker job posted when an asset's cached data is missing: when the
// asset is stored in a downloadable prebuilt package built for another
// build, fetches that package's data for this build, installs it and parses
// the package again. Each package is tried once a run (the index's
// refused-package set). Every failure ends the job quietly.
//
// The record's lock is held only while its storage is read: the download
// wait and the package parse run without it.
void FetchPrebuiltPackageJob(AssetIndex& index, const KUID& kuid);
// Polls of the download, milliseconds of the kernel clock.
inline constexpr int64_t kKOBPrebuiltPollMillis = 100;
