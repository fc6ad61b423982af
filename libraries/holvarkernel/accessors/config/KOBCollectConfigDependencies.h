#pragma once

#include "kuid/KUID.h"

class KUIDSet;
class TagContainer;

// The one rule that reads an asset's dependencies from its configuration:
// every KUID it names (bracketed texts and KUID tags, at any depth), its
// "kuid-table", the KUID tags the program reads directly ("alias",
// "bridgetrack", "bogey" ... "pantograph" of traincars, also in unbracketed
// forms) and the defaults of bridges and engines, less what "obsolete-table"
// and "optional-kuid-table" list and the asset itself. Adds to the set; a
// null configuration adds nothing.
void KOBCollectConfigDependencies(const KUID& self, const TagContainer& config, KUIDSet& out);
