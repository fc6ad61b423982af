#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The key bindings of the game UI's input contexts. Each command has a name,
// a context mask, a handler with a 64-bit parameter and trigger flags; keys
// are bound to command names (from a control-set asset or defaults). A key
// event fires every command bound to the key whose context mask meets the
// active contexts and whose trigger flags want that kind of call; keys held
// down fire their "held" commands from Update, once a frame.
//
// Registering a name that already has an entry (one loaded with its keys)
// replaces handler, parameter, flags and mask and keeps the keys.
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

    struct KeyEvent
    {
        int32_t key = -1;
        bool pressed = false;
        uint32_t modifiers = 0;
    };

    // Adds the bindings for the commands of a context mask; entries without a
    // handler keep only their keys until a registration supplies one.
    void LoadBinding(uint32_t contextMask, const std::vector<KeyBinding>& bindings);
    void RegisterCommand(const std::string& name, uint32_t contextMask, Handler handler, uint64_t parameter,
                         uint32_t triggerFlags);
    void BindKey(const std::string& name, int32_t key, uint32_t modifiers = 0);

    // Runs the commands bound to the key whose context meets activeContexts.
    // True when at least one command ran.
    bool HandleKey(uint32_t activeContexts, const KeyEvent& event);
    // Fires the held commands of keys still down whose context meets the
    // contexts of their press.
    void Update();
    // Drops every held key without firing (focus lost).
    void ReleaseAll() { m_held.clear(); }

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
    };

    Entry* Find(const std::string& name);
    const Entry* Find(const std::string& name) const;
    Entry& Obtain(const std::string& name);
    bool Fire(int32_t key, uint32_t modifiers, uint32_t contexts, uint32_t trigger);

    std::vector<Entry> m_entries;
    std::vector<HeldKey> m_held;
    uint32_t m_currentTrigger = 0;
};
