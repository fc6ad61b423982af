#pragma once

#include "text/CXString.h"

class ResultsLog;

// Adds this build's data to an exported prebuilt package folder: every
// asset the manifest lists is compiled with this build, its compiled script
// libraries are copied into "asset-libraries-76401" and its cached
// configuration into the manifest's "cache"/"76401", which then lists the
// build in "target-build-versions". True when the package holds this
// build's data afterwards (also when it held it before). The manifest is
// written only at the end, so a failure leaves it as it was.
bool KOBUpdatePackage(const CXString& packageFolder, ResultsLog& log);
