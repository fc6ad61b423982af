/*
 * Chooses a behavior's icon, starting from the built-in texture and replacing it only when the
 * config names a usable path.
 */
#include "rules/BehaviorSpecIcon.h"

#include "containers/TagContainer.h"
#include "log/ZelLogChannel.h"
#include "spec/HolvarBaseSpec.h"

BehaviorSpecIcon BehaviorSpecIcon::Read(const TagContainer& config, int32_t buildHundredths)
{
    BehaviorSpecIcon icon;
    icon.source = CXString(kDefaultTexture);
    const Zel::PString named = config.GetString(Zel::PString("icon-texture"));
    if (named.IsNull() || !*named.Text())
        return icon;
    const CXString path = HolvarBaseSpec::MakeFilePath(named.Text());
    if (path.IsEmpty()) {
        Zel::LogWarning("BehaviorSpecIcon::Read> icon-texture \"%s\" names no file of the asset", named.Text());
        return icon;
    }
    icon.source = path;
    icon.builtIn = false;
    // The limit itself is not legacy: build 389 sets the flag, 390 does not.
    icon.legacyLoad = buildHundredths < kLegacyBuildHundredths;
    return icon;
}
