#pragma once

#include "files/HolvarAssetAccessor.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "text/ZelPString.h"

#include <cstdint>

class KUIDSet;

namespace NIMLib {

// What the validation of one asset asks of the layers above it (the asset
// operations and the online user profiles); the composition root installs
// them. The defaults answer without asking anyone.
class ValidationServices
{
public:
    virtual ~ValidationServices() = default;
    // -2 (a local id) is never valid; other negative ids always are; for the
    // others the online profiles decide, and the default stands when they
    // cannot be asked.
    // The default asks the process's profile cache (KOBIsValidUserID).
    virtual bool IsValidUserID(int32_t userId, bool defaultValue);
    // Maps the set through the installed assets' obsoletion table.
    virtual void ResolveLocalObsoletion(KUIDSet& kuids);
    // The KUID that replaces one among the installed assets (itself when
    // nothing does).
    virtual KUID ResolveReplacement(const KUID& kuid);
    // The files of an installed asset, not for editing; null when it is not
    // installed (the default knows no installed assets).
    virtual CXAutoReference<HolvarAssetAccessor> OpenAssetAccessor(const KUID& kuid);
    // The display name of an asset, for old assets that name no base file.
    virtual Zel::PString GetAssetName(const KUID& kuid);

    static ValidationServices& Get();
    // Not owned; null puts the defaults back.
    static void Install(ValidationServices* services);
};

} // namespace NIMLib
