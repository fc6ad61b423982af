#pragma once

#include "filters/KOBFilterServices.h"

// The search filters' services as far as this layer answers them: an asset
// is in an archive when the table of multi-asset archives lists it. Layers
// above that answer more (validation, the database API) derive from this.
class KOBAccessorFilterServices : public KOBFilterServices
{
public:
    bool IsInArchive(const KUID& kuid) override;

    // Installs the process's instance (the composition root calls it).
    static void Install();
};
