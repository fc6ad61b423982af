#pragma once

#include "engine/DlgEditEngine.h"

#include "memory/CXAutoReference.h"
#include "text/CXString.h"

class HolvarAssetAccessor;

// The engine editor's checks through the asset-validation library. Its
// validation data is rooted at the installation's data folder, whatever the
// process's current folder is.
class TestTrackEngineValidation
{
public:
    // The installation's data folder (KOBGetResourcesFolder when empty).
    explicit TestTrackEngineValidation(const CXString& installationFolder = CXString());

    const CXString& GetFolder() const { return m_folder; }
    // Both passes of the library on a copy of the configuration; the asset's
    // files (may be null) for the checks that read them.
    EngineFindings Validate(const CXAutoReference<HolvarAssetAccessor>& accessor, const TagContainer& config) const;
    // A curve: numbered series, each of speed-named float samples.
    static EngineFindings ValidateCurve(const char* tag, const TagContainer& curve);

private:
    CXString m_folder;
};
