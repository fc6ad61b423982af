#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

class HolvarAssetAccessor;
class ResultsLog;

namespace NIMLib {
class Container;
class DataManager;
} // namespace NIMLib

// The validation driver: which copy of an asset's files is checked, built-in
// content skipped, the validation library's first and second pass, then the
// asset's compile. Every problem is a severity-3 message in the caller's log;
// a failed answer and the presence of errors always agree. Validations of
// different assets may run on different threads at once: each has its own
// result list, log context and validation data.

// Validates the asset's current files (the editing copy when it is open for
// editing); true when it is valid. A record whose cached validation state
// disagrees with this run is marked for the index to work it out again
// (never for an asset open for editing, whose record describes other files).
bool KOBValidateAsset(const KUID& kuid, ResultsLog& log);
// True at once for files of the installation's built-in content.
bool KOBValidateAssetFilesUnlessBuiltIn(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log);
// One copy of the asset's files: configuration, both passes, the compile.
bool KOBValidateAssetFiles(const KUID& kuid, HolvarAssetAccessor* accessor, ResultsLog& log);
// Loads the configuration into the container and runs the checks on it; a
// load that fails without an error of its own logs one naming the location.
// The validation data is ready for another asset afterwards.
void KOBLoadAssetForValidation(HolvarAssetAccessor* accessor, const CXString& configFileName,
                               NIMLib::DataManager& data, NIMLib::Container& container, ResultsLog& log);
// Lets the index work the record's state out again from its files (the
// validation task does this before it validates an asset).
void KOBRefreshAssetState(const KUID& kuid);
