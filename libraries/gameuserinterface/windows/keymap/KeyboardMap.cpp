/*
 * Maps keys to commands through two separate tables. Registered commands with handlers are driven
 * by HandleKey and Update; bindings read from control sets are driven by HandleKeyEvent and
 * UpdateHeldBindings. Both paths remember a key's modifiers while it is down, so its release
 * matches the binding that its press did. Both also copy what they are about to call, since a
 * callback may change the tables, and publish the current trigger only for the length of each
 * call.
 */
#include "keymap/KeyboardMap.h"

#include "containers/TagContainer.h"
#include "time/CXClock.h"

#include <algorithm>

KeyboardMap::Entry* KeyboardMap::Find(const std::string& name)
{
    for (Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const KeyboardMap::Entry* KeyboardMap::Find(const std::string& name) const
{
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Searching by name first keeps one entry per command, whether its keys or its handler arrive
// first.
KeyboardMap::Entry& KeyboardMap::Obtain(const std::string& name)
{
    if (Entry* entry = Find(name))
        return *entry;
    m_entries.push_back(Entry{});
    m_entries.back().name = name;
    return m_entries.back();
}

void KeyboardMap::LoadBinding(uint32_t contextMask, const std::vector<KeyBinding>& bindings)
{
    for (const KeyBinding& binding : bindings)
    {
        // Unusable bindings are skipped one by one; the rest of the list still loads.
        if (binding.key < 0 || binding.command.empty())
            continue;
        Entry& entry = Obtain(binding.command);
        // Masks add up over several loads: 1 and then 4 gives 5. RegisterCommand replaces the mask
        // instead, so the order of the two calls matters.
        entry.contextMask |= contextMask;
        entry.keys.push_back(binding);
    }
}

// Replaces all but the keys, so bindings loaded before the registration stay in force.
void KeyboardMap::RegisterCommand(const std::string& name, uint32_t contextMask, Handler handler, uint64_t parameter,
                                  uint32_t triggerFlags)
{
    Entry& entry = Obtain(name);
    entry.contextMask = contextMask;
    entry.handler = std::move(handler);
    entry.parameter = parameter;
    entry.triggerFlags = triggerFlags;
}

void KeyboardMap::BindKey(const std::string& name, int32_t key, uint32_t modifiers)
{
    if (key < 0)
        return;
    Entry& entry = Obtain(name);
    // Appends without looking for duplicates. A key bound twice to one command still runs its
    // handler once per event, because Fire only asks whether any binding matches.
    entry.keys.push_back(KeyBinding{name, key, modifiers});
}

// Runs the handler of each command that matches the key, a context and the trigger, and returns
// whether one ran. It doesn't stop at the first match, so one key can run several commands.
bool KeyboardMap::Fire(int32_t key, uint32_t modifiers, uint32_t contexts, uint32_t trigger)
{
    // Handlers may register or bind (a control-set reload), so walk by index
    // over the entries present when the key arrived.
    bool ran = false;
    const size_t count = m_entries.size();
    // The second test covers a handler that shrinks the list during the walk.
    for (size_t i = 0; i < count && i < m_entries.size(); ++i)
    {
        const Entry& entry = m_entries[i];
        // An entry that has keys but no handler yet is passed over here.
        if ((entry.contextMask & contexts) == 0 || (entry.triggerFlags & trigger) == 0 || !entry.handler)
            continue;
        const bool bound = std::any_of(entry.keys.begin(), entry.keys.end(), [&](const KeyBinding& b) {
            // Modifiers must match exactly: a key bound without modifiers doesn't fire while shift
            // is held.
            return b.key == key && b.modifiers == modifiers;
        });
        if (!bound)
            continue;
        // Copies, so a handler that replaces its own entry runs to its end.
        const Handler handler = entry.handler;
        const std::string name = entry.name;
        const uint64_t parameter = entry.parameter;
        // Saved and put back, so a handler that itself causes another Fire finds its own trigger
        // again afterwards.
        const uint32_t previous = m_currentTrigger;
        m_currentTrigger = trigger;
        handler(name, parameter);
        m_currentTrigger = previous;
        ran = true;
    }
    return ran;
}

bool KeyboardMap::HandleKey(uint32_t activeContexts, const KeyEvent& event)
{
    if (event.key < 0)
        return false;
    auto held = std::find_if(m_held.begin(), m_held.end(), [&](const HeldKey& h) { return h.key == event.key; });
    if (event.pressed)
    {
        if (held == m_held.end())
            m_held.push_back(HeldKey{event.key, event.modifiers, activeContexts});
        else
        {
            // Auto-repeat of a key already down: the held step fires it.
            held->modifiers = event.modifiers;
            // The latest repeat decides which contexts and modifiers the held step and the release
            // will use.
            held->contexts = activeContexts;
            return false;
        }
        return Fire(event.key, event.modifiers, activeContexts, kTriggerPress);
    }
    // A release reaches the contexts the press was made in, so a command
    // started in a context that ended meanwhile still sees its key go up.
    uint32_t contexts = activeContexts;
    // Stored modifiers are used for the same reason. If ctrl goes up before K, the release of K
    // still matches a binding of K with ctrl. A release without a known press falls back on the
    // event's own values.
    uint32_t modifiers = event.modifiers;
    if (held != m_held.end())
    {
        contexts = held->contexts;
        modifiers = held->modifiers;
        // Removed before firing, so the handler already finds the key up.
        m_held.erase(held);
    }
    return Fire(event.key, modifiers, contexts, kTriggerRelease);
}

void KeyboardMap::Update(float seconds)
{
    // A handler may change the held keys: the due ones are copied first.
    std::vector<HeldKey> due;
    for (HeldKey& key : m_held) {
        // A negative time step counts as zero, so the held time never runs backwards.
        key.heldFor += std::max(0.0f, seconds);
        // The held time isn't reset after firing. Once past the delay, the key fires on every
        // Update until it is released.
        if (key.heldFor >= kHeldRepeatDelaySeconds)
            due.push_back(key);
    }
    // Works on the copies, so a key that a handler releases during this loop can still fire once
    // more in this pass.
    for (const HeldKey& key : due)
        Fire(key.key, key.modifiers, key.contexts, kTriggerHeld);
}

std::vector<KeyboardMap::KeyBinding> KeyboardMap::GetBindings(const std::string& name) const
{
    const Entry* entry = Find(name);
    return entry ? entry->keys : std::vector<KeyBinding>{};
}

std::vector<std::string> KeyboardMap::GetCommandNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        names.push_back(entry.name);
    return names;
}

// Splits at commas and drops pieces that parse to a negative key. For "a,b" the first piece ends
// at 1 and the next starts at 2; that one ends at 3, and start becomes 4, past the size of 3,
// which ends the loop.
std::vector<std::pair<int32_t, uint32_t>> KeyboardMap::ParseKeyList(const std::string& text)
{
    std::vector<std::pair<int32_t, uint32_t>> keys;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const KeyCombination combination = ParseKeyText(text.substr(start, end - start));
        if (combination.key >= 0)
            keys.emplace_back(combination.key, (combination.shift ? kShift : 0u) | (combination.ctrl ? kControl : 0u) |
                                                   (combination.alt ? kAlt : 0u));
        start = end + 1;
    }
    return keys;
}

// Only collects the key bindings of a control set and stores nothing. The result carries no
// contexts, so a caller that passes it to LoadBinding has to supply the mask again.
std::vector<KeyboardMap::KeyBinding> KeyboardMap::ControlSetKeyBindings(uint32_t contextMask,
                                                                        const TagContainer& controls)
{
    std::vector<KeyBinding> bindings;
    if (contextMask == 0 || controls.IsNull())
        return bindings;
    const auto tag = [](const char* name) { return TagContainer::MakeTagName(name); };
    for (uint64_t i = 0, n = controls.GetTagCount(); i < n; ++i) {
        const TagContainer control = controls.GetSoupAt(i);
        // One shared context bit is enough for a control to be taken.
        if (control.IsNull() || (ParseContextList(control.GetString(tag("context")).TextOrEmpty()) & contextMask) == 0)
            continue;
        const std::string event = control.GetString(tag("event")).TextOrEmpty();
        if (event.empty())
            continue;
        for (const auto& [key, modifiers] : ParseKeyList(control.GetString(tag("keys")).TextOrEmpty()))
            bindings.push_back(KeyBinding{event, key, modifiers});
    }
    return bindings;
}

// Appends to the bindings already loaded, so loading the same set twice makes its events fire
// twice. The owner pointer is stored as given and handed back to the callback.
void KeyboardMap::LoadControlSet(uint32_t contextMask, const TagContainer& controls, ControlSetCallback callback,
                                 void* owner)
{
    if (contextMask == 0 || controls.IsNull())
        return;
    // All bindings of the set share one callback object. A pending call holds its own share, so
    // the callback outlives a change to the bindings while it runs.
    const auto shared = std::make_shared<ControlSetCallback>(std::move(callback));
    const auto tag = [](const char* name) { return TagContainer::MakeTagName(name); };
    for (uint64_t i = 0, n = controls.GetTagCount(); i < n; ++i) {
        const TagContainer control = controls.GetSoupAt(i);
        if (control.IsNull())
            continue;
        ControlBinding binding;
        binding.event = control.GetString(tag("event")).TextOrEmpty();
        // Cut down to the contexts being loaded: a control with mask 6 in a set loaded for 3 keeps
        // 2, and one with no common bit is dropped below.
        binding.contextMask = ParseContextList(control.GetString(tag("context")).TextOrEmpty()) & contextMask;
        // Without the three trigger tags, press and held are switched on here and release is not.
        if (control.GetInt(tag("trigger-on-up"), 0) != 0)
            binding.triggerFlags |= kTriggerRelease;
        if (control.GetInt(tag("trigger-on-down"), 1) != 0)
            binding.triggerFlags |= kTriggerPress;
        if (control.GetInt(tag("trigger-on-held"), 1) != 0)
            binding.triggerFlags |= kTriggerHeld;
        binding.keys = ParseKeyList(control.GetString(tag("keys")).TextOrEmpty());
        if (binding.event.empty() || binding.contextMask == 0 || binding.keys.empty())
            continue;
        binding.callback = shared;
        binding.owner = owner;
        m_controlBindings.push_back(std::move(binding));
    }
}

// Updates the held state of each matching binding first, then makes the calls. The state changes
// even if the binding doesn't want this phase, because UpdateHeldBindings depends on it.
bool KeyboardMap::FireControlBindings(int32_t key, uint32_t modifiers, uint32_t contexts, uint32_t phase)
{
    // Collected first: a callback may load more bindings into this map.
    struct Call
    {
        std::shared_ptr<ControlSetCallback> callback;
        std::string event;
        void* owner;
    };
    std::vector<Call> calls;
    const int64_t now = CXClock::MonotonicNanos();
    for (ControlBinding& binding : m_controlBindings) {
        if ((binding.contextMask & contexts) == 0)
            continue;
        const bool bound = std::any_of(binding.keys.begin(), binding.keys.end(), [&](const auto& k) {
            return k.first == key && k.second == modifiers;
        });
        if (!bound)
            continue;
        if (phase == kTriggerRelease) {
            // UpdateHeldBindings has already sent this release, so the real one is swallowed once
            // and the mark is cleared.
            const bool skip = binding.releasedByUpdate;
            binding.releasedByUpdate = false;
            binding.heldSince = 0;
            if (skip)
                continue;
        } else {
            binding.releasedByUpdate = false;
            // Zero means that no held timer runs, so a clock reading of 0 is raised to 1. A plain
            // press stops the timer; only held events start it or start it afresh.
            binding.heldSince = phase == kTriggerHeld ? std::max<int64_t>(now, 1) : 0;
        }
        if ((binding.triggerFlags & phase) != 0)
            calls.push_back(Call{binding.callback, binding.event, binding.owner});
    }
    const uint32_t previous = m_currentTrigger;
    for (const Call& call : calls) {
        m_currentTrigger = phase;
        if (*call.callback)
            (*call.callback)(call.event, call.owner);
    }
    m_currentTrigger = previous;
    // True when a binding wanted this phase, even if its callback is empty and nothing ran.
    return !calls.empty();
}

// Feeds the control-set bindings. Unlike HandleKey it passes repeats on as held events, and a
// release goes to the contexts given now, not to those of the press.
bool KeyboardMap::HandleKeyEvent(uint32_t contextMask, const KeyEvent& event)
{
    if (contextMask == 0 || event.key < 0)
        return false;
    auto down = std::find_if(m_controlKeysDown.begin(), m_controlKeysDown.end(),
                             [&](const auto& k) { return k.first == event.key; });
    if (event.pressed) {
        // Only the first press is recorded, so the release uses the modifiers held at that moment,
        // even if later repeats carry others.
        if (down == m_controlKeysDown.end())
            m_controlKeysDown.emplace_back(event.key, event.modifiers);
        return FireControlBindings(event.key, event.modifiers, contextMask, event.held ? kTriggerHeld : kTriggerPress);
    }
    uint32_t modifiers = event.modifiers;
    if (down != m_controlKeysDown.end()) {
        modifiers = down->second;
        m_controlKeysDown.erase(down);
    }
    return FireControlBindings(event.key, modifiers, contextMask, kTriggerRelease);
}

// Sends a release to bindings whose held events have stopped coming. Each held event restarts the
// timer; once kHeldReleaseSeconds pass without one, the binding counts as released.
void KeyboardMap::UpdateHeldBindings()
{
    const int64_t now = CXClock::MonotonicNanos();
    // The limit is turned into nanoseconds to match the clock: 0.5 seconds would be 500000000.
    const auto limit = int64_t(kHeldReleaseSeconds * 1e9);
    std::vector<std::pair<std::shared_ptr<ControlSetCallback>, std::pair<std::string, void*>>> calls;
    for (ControlBinding& binding : m_controlBindings) {
        if (binding.heldSince == 0 || now - binding.heldSince < limit)
            continue;
        // Stopping the timer makes this happen once per hold, and the mark beside it keeps the
        // real key release from being reported a second time.
        binding.heldSince = 0;
        binding.releasedByUpdate = true;
        if ((binding.triggerFlags & kTriggerRelease) != 0)
            calls.push_back({binding.callback, {binding.event, binding.owner}});
    }
    const uint32_t previous = m_currentTrigger;
    // Called only after the walk over the bindings has ended, so a callback may load more of them.
    for (const auto& [callback, call] : calls) {
        m_currentTrigger = kTriggerRelease;
        if (*callback)
            (*callback)(call.first, call.second);
    }
    m_currentTrigger = previous;
}
