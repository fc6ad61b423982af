#pragma once

#include "keymap/KeyboardMap.h"

#include "text/ZelPString.h"

#include <cstdint>
#include <functional>

// A key event as a binding stores it: key code (-1 none), pressed, held,
// Ctrl, Alt, Shift and the fourth modifier, compared field by field.
using KeyEventRecord = KeyboardMap::KeyCombination;

// Called when a binding fires, with the binding's own event name and its
// user value. A copy is independent of its source; empty is a valid value.
using KeyBindingHandler = std::function<void(const Zel::PString& event, uint64_t userValue)>;

// One binding of a key map: the event it raises, the handler it calls with
// the user value, the kinds of key event it fires on (1 release, 2 press,
// 4 held), the input contexts it is active in, the clock time of a pending
// press (-1 none) and the keys that trigger it.
//
// The record owns its name reference and its handler copy, not its keys: a
// copy shares the key array with its source, and only the table that
// stored the record frees it (KeyBindingTable). A copy handed out reads its
// keys for as long as the table lives and has not replaced them.
class KeyBinding
{
public:
    KeyBinding(const Zel::PString& event, KeyBindingHandler handler, uint64_t userValue, uint32_t contexts);
    KeyBinding(const KeyBinding& other) = default;
    KeyBinding& operator=(const KeyBinding&) = delete;
    ~KeyBinding() = default;

    // True when one of the keys equals the event in every field.
    bool HasKey(const KeyEventRecord& event) const;

    Zel::PString m_event;
    KeyBindingHandler m_handler;
    uint64_t m_userValue;
    uint32_t m_triggers = 6;
    uint32_t m_contexts;
    double m_pressTime = -1.0;
    KeyEventRecord* m_keys = nullptr;
    uint32_t m_keyCount = 0;
};
