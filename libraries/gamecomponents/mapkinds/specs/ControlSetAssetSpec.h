#pragma once

#include "kinds/SpecKinds.h"
#include "spec/SpecReference.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class ControlSetAssetSpec;

// Told when a control set's key assignments changed.
class ControlSetSpecListener
{
public:
    virtual ~ControlSetSpecListener() = default;
    virtual void OnControlSetChanged(const SpecReference& controlSet) = 0;
};

// A group of key bindings ("controlset"): each child of "controls" is a
// control with its name and description tokens (looked up in the asset's
// "string-table"), its input context and event, its default keys and how it
// fires. The user's own keys live in the user settings section
// "controlset-<kuid>", one tag per control; a base-content control set
// without one takes the defaults (and stores them), any other gets none.
//
// Listeners are called on the thread of the game interface; no lock.
class ControlSetAssetSpec final : public ControlSetSpec
{
public:
    ControlSetAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~ControlSetAssetSpec() override;

    // "controlset-" and the KUID's text.
    std::string GetSectionName() const;
    // One child per control: container, name, desc, context (lower case),
    // event, keys (lower case), reassignable, trigger-on-up/-down/-held.
    void GetControls(TagContainer& out) const;
    // New keys for reassignable controls of the set; then every listener.
    void SetKeys(const std::map<std::string, std::string>& keys);
    // Forgets the user's keys (listeners are not told).
    void ResetToDefaults();
    void AddListener(ControlSetSpecListener* listener);
    void RemoveListener(ControlSetSpecListener* listener);

    // Whether an asset belongs to the base content set. The default asks the
    // asset database; tests replace it.
    using BaseContentTest = std::function<bool(const KUID&)>;
    static void SetBaseContentTest(BaseContentTest test);

private:
    bool IsBaseContent() const;

    std::vector<ControlSetSpecListener*> m_listeners;
};
