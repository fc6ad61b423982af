#pragma once

#include "keys/KeyBinding.h"

#include "containers/TagContainer.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The stored bindings of a key map, made and fired the way control sets
// describe them. Records are only appended and keep their addresses until
// the table goes; the table owns every stored record's key array and frees
// them all when it is destroyed. FindBindings hands out copies that share
// those arrays.
//
// A key event is first normalised (pressed, not held; the modifier keys
// themselves carry no modifier flags), then fires every binding with a
// handler whose triggers, contexts and keys match. A binding that fires on
// release remembers its press; Poll releases it when no release came within
// half a second.
//
// Not thread-safe: it lives on the thread of the interface it serves, and a
// handler may add bindings while it runs.
class KeyBindingTable
{
public:
    static constexpr uint32_t kRelease = 1, kPress = 2, kHeld = 4;

    KeyBindingTable() = default;
    KeyBindingTable(const KeyBindingTable&) = delete;
    KeyBindingTable& operator=(const KeyBindingTable&) = delete;
    ~KeyBindingTable();

    // Appends a copy of a record built from the arguments (triggers 6, no keys).
    KeyBinding& AddBinding(const Zel::PString& event, const KeyBindingHandler& handler, uint64_t userValue,
                           uint32_t contexts);
    // AddBinding, then the keys of a text of key texts separated by ",".
    KeyBinding& AddBindingWithKeys(uint32_t contexts, const Zel::PString& event, const std::string& keyList,
                                   const KeyBindingHandler& handler, uint64_t userValue);
    // One binding per child soup of a control set whose "context" names meet
    // the mask: its "event", "trigger-on-up" (default false), "trigger-on-down"
    // and "trigger-on-held" (default true) and its "keys". Returns how many.
    size_t LoadBinding(uint32_t contextMask, const TagContainer& controlSet, const KeyBindingHandler& handler,
                       uint64_t userValue);
    // Rewrites the first record of the name (keys and press time stay), or adds one.
    KeyBinding& SetBinding(const Zel::PString& event, uint32_t contexts, const KeyBindingHandler& handler,
                           uint64_t userValue, uint32_t triggers);
    // A changed control set: the records named by its child tags get that child's keys again.
    void OnControlSetChanged(const TagContainer& controlSet);

    // A key text ("ctrl page up"): key -1 when it names no key.
    static KeyEventRecord ParseKey(const std::string& text);
    // Appends a key to a stored record; a key of -1 is ignored.
    static void AddKey(KeyBinding& record, const KeyEventRecord& key);

    std::vector<KeyBinding> FindBindings(const Zel::PString& event) const;
    // Fires the matching bindings; the event is normalised in place. Always false.
    bool HandleKey(uint32_t contextMask, KeyEventRecord& event);
    // Releases the bindings whose press is older than half a second.
    void Poll();
    // The event names of the bindings a key would fire, handlers or not.
    void CollectEvents(uint32_t contextMask, KeyEventRecord event, std::vector<Zel::PString>& events) const;
    // " 'key'" for the first key bound to an event, empty when none.
    std::string GetBindingText(const Zel::PString& event) const;

    // The kind (1, 2 or 4) of the key event being handled; 0 before the first.
    uint32_t GetTriggerKind() const { return m_kind; }
    size_t GetCount() const { return m_records.size(); }
    const KeyBinding& At(size_t index) const { return m_records[index]; }

private:
    static uint32_t Normalise(KeyEventRecord& event);
    static void AddKeyList(KeyBinding& record, const std::string& keyList);
    static void FreeKeys(KeyBinding& record);

    std::deque<KeyBinding> m_records;
    uint32_t m_kind = 0;
};
