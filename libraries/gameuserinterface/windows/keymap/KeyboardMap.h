#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TagContainer;

// The key bindings of the game UI's input contexts. Each command has a name,
// a context mask, a handler with a 64-bit parameter and trigger flags; keys
// are bound to command names (from a control-set asset or defaults). A key
// event fires every command bound to the key whose context mask meets the
// active contexts and whose trigger flags want that kind of call; keys held
// down fire their "held" commands from Update, once a frame, after the
// repeat delay (as a keyboard's own repeat waits), so a tap fires once.
//
// Registering a name that already has an entry (one loaded with its keys)
// replaces handler, parameter, flags and mask and keeps the keys.
//
// A control set's bindings (LoadControlSet) are a second kind of entry:
// each fires its callback with its event name and owner when a key event of
// its phase (pressed, held repeat, released) reaches a context it is bound in
// (HandleKeyEvent). A binding fired by a held repeat that gets no further
// repeat for kHeldReleaseSeconds is released by UpdateHeldBindings, as if its
// key went up, so a lost key-up does not leave a script's action running.
//
// Not thread-safe: it lives on the thread of the window system it serves.
class KeyboardMap
{
public:
    // Trigger flags of a registration.
    static constexpr uint32_t kTriggerRelease = 1, kTriggerPress = 2, kTriggerHeld = 4;
    // Modifier bits of a key and a binding.
    static constexpr uint32_t kShift = 1, kControl = 2, kAlt = 4;

    using Handler = std::function<void(const std::string& command, uint64_t parameter)>;

    struct KeyBinding
    {
        std::string command;
        int32_t key = -1;       // virtual key code; -1 binds nothing
        uint32_t modifiers = 0; // kShift | kControl | kAlt, all must match
    };

    // A key combination as a key-binding field stores it; two are equal when
    // every field is. None is {-1, down}.
    struct KeyCombination
    {
        int32_t key = -1;
        bool down = true;
        bool held = false;
        bool ctrl = false;
        bool alt = false;
        bool shift = false;
        bool extra = false;
        bool operator==(const KeyCombination&) const = default;
    };

    // The mask of a text of input-context names separated by ";" ("menu" 0x1,
    // "planner" 0x2 ... "railyard" 0x2000); other names add nothing.
    static uint32_t ParseContextList(const std::string& text);
    // The names of the mask's bits in bit order, each followed by ";".
    static std::string ContextListText(uint32_t mask);
    // A key's display name: letters, digits, "F1" to "F15" and punctuation as
    // themselves, named keys by their interface texts ("$keyboard_key_name_space").
    static std::string KeyName(int32_t key);
    // "alt ", "ctrl ", "shift " (each unless the key is that modifier), then the name.
    static std::string KeyText(const KeyCombination& keys);
    // Blank-separated words, any case: modifiers ("ctrl" or "control", "alt",
    // "shift") and one key name, two-word names ("page up") included; "none"
    // and "null" give none, and so does any word that names nothing.
    static KeyCombination ParseKeyText(const std::string& text);
    // The keys of a control's "keys" text: key texts separated by ",", each
    // as ParseKeyText reads it, those that name no key left out.
    static std::vector<std::pair<int32_t, uint32_t>> ParseKeyList(const std::string& text); // key, modifiers
    // A binding of the control's event to each of its keys for every control
    // of a control set (as LoadControlSet reads them) whose context list
    // meets the mask, in control order: what a dialog's keyboard map loads.
    static std::vector<KeyBinding> ControlSetKeyBindings(uint32_t contextMask, const TagContainer& controls);

    struct KeyEvent
    {
        int32_t key = -1;
        bool pressed = false;
        uint32_t modifiers = 0;
        // An auto-repeat of a key already down (with pressed set).
        bool held = false;
    };

    // A control set's binding fired: its event name and the owner given to
    // LoadControlSet.
    using ControlSetCallback = std::function<void(const std::string& event, void* owner)>;
    static constexpr double kHeldReleaseSeconds = 0.5;
    // How long a key is down before its held commands first fire.
    static constexpr float kHeldRepeatDelaySeconds = 0.45f;

    // Adds the bindings for the commands of a context mask; entries without a
    // handler keep only their keys until a registration supplies one.
    void LoadBinding(uint32_t contextMask, const std::vector<KeyBinding>& bindings);
    void RegisterCommand(const std::string& name, uint32_t contextMask, Handler handler, uint64_t parameter,
                         uint32_t triggerFlags);
    void BindKey(const std::string& name, int32_t key, uint32_t modifiers = 0);

    // Runs the commands bound to the key whose context meets activeContexts.
    // True when at least one command ran.
    bool HandleKey(uint32_t activeContexts, const KeyEvent& event);
    // Counts the seconds since the last update against each key still down
    // and fires the held commands of those down for the repeat delay or
    // longer whose context meets the contexts of their press.
    void Update(float seconds);
    // Drops every held key without firing (focus lost).
    void ReleaseAll() { m_held.clear(); }

    // Adds a binding for every control of a control set (children of the
    // form ControlSetAssetSpec::GetControls gives: "context" names separated
    // by ";", "event", "keys" key texts separated by ",", the trigger-on-up
    // (default 0), -down and -held (default 1) flags) whose context meets the
    // mask. Nothing for a zero mask or a null container; controls without an
    // event, context or key in the mask are skipped.
    void LoadControlSet(uint32_t contextMask, const TagContainer& controls, ControlSetCallback callback,
                        void* owner);
    // The phase of the event (held 4, pressed 2, released 1) fires every
    // control-set binding with that trigger flag, a context in the mask and
    // the key (a release takes the modifiers of its press). Nothing for a
    // zero mask or no key. True when a binding fired.
    bool HandleKeyEvent(uint32_t contextMask, const KeyEvent& event);
    // Releases (phase 1) the bindings last fired by a held repeat at least
    // kHeldReleaseSeconds ago (CXClock's monotonic time).
    void UpdateHeldBindings();
    // A control-set binding is firing on the release phase.
    bool IsFiringOnKeyUp() const { return m_currentTrigger == kTriggerRelease; }
    size_t GetControlSetBindingCount() const { return m_controlBindings.size(); }

    // The trigger kind (kTriggerRelease, kTriggerPress or kTriggerHeld) of the
    // call in progress; 0 outside a call.
    uint32_t GetTriggerKind() const { return m_currentTrigger; }
    bool IsReleaseCall() const { return m_currentTrigger == kTriggerRelease; }

    // The keys bound to a command (empty for an unknown name).
    std::vector<KeyBinding> GetBindings(const std::string& name) const;
    bool HasCommand(const std::string& name) const { return Find(name) != nullptr; }
    size_t GetCommandCount() const { return m_entries.size(); }
    std::vector<std::string> GetCommandNames() const;

private:
    struct Entry
    {
        std::string name;
        uint32_t contextMask = 0;
        Handler handler;
        uint64_t parameter = 0;
        uint32_t triggerFlags = 0;
        std::vector<KeyBinding> keys;
    };
    struct HeldKey
    {
        int32_t key;
        uint32_t modifiers;
        uint32_t contexts;
        float heldFor = 0.0f; // seconds of updates since the press
    };

    struct ControlBinding
    {
        std::string event;
        uint32_t contextMask = 0;
        uint32_t triggerFlags = 0;
        std::vector<std::pair<int32_t, uint32_t>> keys; // key, modifiers
        // Shared so a callback that loads or clears the map runs to its end.
        std::shared_ptr<ControlSetCallback> callback;
        void* owner = nullptr;
        // Monotonic nanoseconds of its last held firing; 0 when not held.
        int64_t heldSince = 0;
        // Released by the update: the key's real release fires it no more.
        bool releasedByUpdate = false;
    };
    bool FireControlBindings(int32_t key, uint32_t modifiers, uint32_t contexts, uint32_t phase);

    Entry* Find(const std::string& name);
    const Entry* Find(const std::string& name) const;
    Entry& Obtain(const std::string& name);
    bool Fire(int32_t key, uint32_t modifiers, uint32_t contexts, uint32_t trigger);

    std::vector<Entry> m_entries;
    std::vector<HeldKey> m_held;
    std::vector<ControlBinding> m_controlBindings;
    // Keys down for the control-set bindings: key, modifiers of the press.
    std::vector<std::pair<int32_t, uint32_t>> m_controlKeysDown;
    uint32_t m_currentTrigger = 0;
};
