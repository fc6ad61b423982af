#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <map>
#include <string>

class GSOSecurityToken;

// The script system calls: named requests of built-in scripts (the game's
// settings screens) that read and change the user's settings. A request runs
// only when the token holds the right "HolvarScript.SystemCall" granted to
// the calling script's asset by the issuer whose own asset is the request's
// authorising asset. Values travel as soups of child soups named by paths
// ending in "/", each with a "number" (float) or "value" (bool) tag.
//
// "get" requests answer their soup. "set" and "reset" requests answer a soup
// whose "status" tag is "ok"; a refused or unknown request answers "status"
// "refused" and changes nothing.
namespace GSSystemCalls {

// The authorising assets of the four request families.
inline constexpr KUID kControlSettingsAsset{-25, 1101, 127};
inline constexpr KUID kVideoSettingsAsset{-25, 1102, 127};
inline constexpr KUID kInterfaceSettingsAsset{-25, 1103, 127};
inline constexpr KUID kSoundSettingsAsset{-25, 1104, 127};
inline constexpr const char* kRight = "HolvarScript.SystemCall";

// What the requests need of subsystems above this one: key-binding control
// sets, the world's post-processing and the help pop-ups already shown.
class Services
{
public:
    virtual ~Services() = default;
    // The set's controls soup; false when the KUID names no control set.
    virtual bool GetControls(const KUID& controlSet, TagContainer& controls);
    virtual bool IsControlSet(const KUID& controlSet);
    virtual void ResetUserBindings(const KUID& controlSet);
    virtual void ApplyUserBindings(const KUID& controlSet, const std::map<std::string, std::string>& keys);
    virtual void ApplyPostProcessingLevel();
    virtual void ResetHelpPopups();

    static Services& Get();
    // Returns the previous one; null puts the defaults (no control sets) back.
    static Services* Install(Services* services);
};

// The request; the caller's asset is the one the token must grant to.
TagContainer SystemCall(const GSOSecurityToken* token, const KUID& callerAsset, const char* request,
                        const TagContainer& arguments);

// The draw-distance steps: 0 1500 m ... 10 15000 m.
int32_t DrawDistanceFromIndex(int32_t index, int32_t current);
int32_t DrawDistanceToIndex(int32_t distance);

} // namespace GSSystemCalls
