#pragma once

#include "kuid/KUID.h"

#include <string>

class ResultsLog;

// The command utility's questions about one asset: its status as a string
// of letters ("status", "filterbystatus") and whether it may be offered to
// the content service ("validate"). Both answer into the command's log.

// Eleven letters, each upper case when its condition holds, in this order:
// E open for editing, I installed, A in an archive, B built in, D offered by
// the content service, P payware, L locally modified, M missing
// dependencies, F faulty, O obsolete, U not up to date (a newer version
// replaces it). Adds "letters : categories : name" at the success level
// unless the filter names a letter (case matters) that the status lacks.
// False only when the database has no record of the KUID ("Unknown
// AssetID.").
bool KOBReportAssetStatus(const KUID& kuid, ResultsLog* log, const std::string& filter);

// The content service's rules for uploaded content, then the validation of
// the asset's files, every finding in the log under the asset. An asset
// older than build 3.5 is refused as obsolete and a payware one as payware,
// neither of them validated. False only when the asset is unknown or has no
// files; the findings say whether it passed.
bool KOBCheckAssetForUpload(const KUID& kuid, ResultsLog* log);
