/*
 * Keeps the key bindings of a context and calls their handlers when a matching key event arrives.
 * Bindings come from code or from a control set, and their key texts are parsed into records of
 * one fixed form. Normalise brings incoming events into that same form, which is what lets HasKey
 * compare field by field. HandleKey fires the matching records and notes pending presses; Poll
 * must be called regularly to turn a press that has gone quiet into a release. The table owns the
 * key arrays, which copied records share.
 */
#include "keys/KeyBindingTable.h"

#include "clock/AppClock.h"

#include <cctype>

namespace keybindingtable {

bool IsModifierKey(int32_t key)
{
    return key == 16 || key == 17 || key == 18 || key == 161 || key == 163 || key == 165;
}

std::string Lower(const char* text)
{
    std::string lower;
    // A null text gives an empty string. The cast is needed because tolower is undefined for
    // negative char values.
    for (const char* c = text; c && *c; ++c)
        lower.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
    return lower;
}

} // namespace keybindingtable

// Records do not free their keys themselves, since copies share the array.
KeyBindingTable::~KeyBindingTable()
{
    for (KeyBinding& record : m_records)
        FreeKeys(record);
}

KeyBinding& KeyBindingTable::AddBinding(const Zel::PString& event, const KeyBindingHandler& handler, uint64_t userValue,
                                        uint32_t contexts)
{
    // The record is complete before the container grows, so arguments that refer to an existing
    // record are read in time. It has no keys yet, so copying it shares nothing.
    const KeyBinding temporary(event, handler, userValue, contexts);
    m_records.push_back(temporary);
    return m_records.back();
}

KeyBinding& KeyBindingTable::AddBindingWithKeys(uint32_t contexts, const Zel::PString& event,
                                                const std::string& keyList, const KeyBindingHandler& handler,
                                                uint64_t userValue)
{
    KeyBinding& record = AddBinding(event, handler, userValue, contexts);
    AddKeyList(record, keyList);
    return record;
}

size_t KeyBindingTable::LoadBinding(uint32_t contextMask, const TagContainer& controlSet,
                                    const KeyBindingHandler& handler, uint64_t userValue)
{
    if (contextMask == 0 || !controlSet.IsAssigned())
        return 0;
    static const Zel::PString kContext("context"), kEvent("event"), kKeys("keys"), kUp("trigger-on-up"),
        kDown("trigger-on-down"), kHeldTag("trigger-on-held");
    size_t loaded = 0;
    for (uint64_t i = 0; i < controlSet.GetTagCount(); ++i) {
        const TagContainer binding = controlSet.GetSoupAt(i);
        if (!binding.IsAssigned())
            continue;
        // A binding is kept only for the contexts both sides name: mask 3 with listed bits 6
        // stores 2, while listed bits 4 skip the binding.
        const uint32_t bits =
            KeyboardMap::ParseContextList(keybindingtable::Lower(binding.GetString(kContext).TextOrEmpty()));
        if ((bits & contextMask) == 0)
            continue;
        KeyBinding& record = AddBinding(binding.GetString(kEvent), handler, userValue, contextMask & bits);
        // The default of 6 is cleared and rebuilt from the tags. With no trigger tags the result
        // is 6 again: press 2 plus held 4, without release.
        record.m_triggers = 0;
        if (binding.GetBool(kUp, false))
            record.m_triggers |= kRelease;
        if (binding.GetBool(kDown, true))
            record.m_triggers |= kPress;
        if (binding.GetBool(kHeldTag, true))
            record.m_triggers |= kHeld;
        AddKeyList(record, binding.GetString(kKeys).TextOrEmpty());
        ++loaded;
    }
    return loaded;
}

// Changes the first record of this event and keeps its keys; later records of the same name stay
// as they are. A record added here has no keys and cannot fire until it gets some.
KeyBinding& KeyBindingTable::SetBinding(const Zel::PString& event, uint32_t contexts, const KeyBindingHandler& handler,
                                        uint64_t userValue, uint32_t triggers)
{
    for (KeyBinding& record : m_records) {
        if (record.m_event != event)
            continue;
        // The caller may pass the record's own handler back, which needs no assignment.
        if (&handler != &record.m_handler)
            record.m_handler = handler;
        record.m_userValue = userValue;
        record.m_triggers = triggers;
        record.m_contexts = contexts;
        return record;
    }
    KeyBinding& record = AddBinding(event, handler, userValue, contexts);
    record.m_triggers = triggers;
    return record;
}

void KeyBindingTable::OnControlSetChanged(const TagContainer& controlSet)
{
    static const Zel::PString kKeys("keys");
    for (KeyBinding& record : m_records) {
        const int64_t index = controlSet.GetTagIndex(record.m_event);
        // An event the control set does not mention keeps its keys. One that is mentioned loses
        // the old keys even when its entry is no container, and so ends up with none.
        if (index < 0)
            continue;
        FreeKeys(record);
        const TagContainer child = controlSet.GetSoupAt(uint64_t(index));
        if (child.IsAssigned())
            AddKeyList(record, child.GetString(kKeys).TextOrEmpty());
    }
}

KeyEventRecord KeyBindingTable::ParseKey(const std::string& text)
{
    KeyEventRecord key = KeyboardMap::ParseKeyText(text);
    if (key.key == -1)
        return KeyEventRecord{};
    // These are the values Normalise gives an event; a key stored with others would not match.
    // Since the fourth modifier is cleared, an ordinary key pressed together with it does not
    // match a key parsed here.
    key.down = true;
    key.held = false;
    key.extra = false;
    return key;
}

void KeyBindingTable::AddKey(KeyBinding& record, const KeyEventRecord& key)
{
    if (key.key == -1)
        return;
    // The array grows by one each time, and the old one is freed only after its keys are copied.
    // Record copies made earlier still point to the old array and must not read it any more.
    auto* keys = new KeyEventRecord[record.m_keyCount + 1];
    for (uint32_t i = 0; i < record.m_keyCount; ++i)
        keys[i] = record.m_keys[i];
    delete[] record.m_keys;
    keys[record.m_keyCount] = key;
    record.m_keys = keys;
    ++record.m_keyCount;
}

void KeyBindingTable::AddKeyList(KeyBinding& record, const std::string& keyList)
{
    size_t start = 0;
    // For "A,B" the pieces start at 0 and 2, and the next start, 4, is past the size of 3, which
    // ends the loop. An empty list still passes one empty piece to ParseKey.
    while (start <= keyList.size()) {
        size_t end = keyList.find(',', start);
        if (end == std::string::npos)
            end = keyList.size();
        AddKey(record, ParseKey(keyList.substr(start, end - start)));
        start = end + 1;
    }
}

void KeyBindingTable::FreeKeys(KeyBinding& record)
{
    delete[] record.m_keys;
    // The reset lets keys be added again and makes a second call harmless.
    record.m_keys = nullptr;
    record.m_keyCount = 0;
}

std::vector<KeyBinding> KeyBindingTable::FindBindings(const Zel::PString& event) const
{
    // The copies share their key arrays with the table, so their keys are readable only until the
    // table adds to, replaces or frees them.
    std::vector<KeyBinding> found;
    for (const KeyBinding& record : m_records)
        if (record.m_event == event)
            found.push_back(record);
    return found;
}

uint32_t KeyBindingTable::Normalise(KeyEventRecord& event)
{
    // The kind must be taken before the flags are overwritten. Held wins over down: an event with
    // both set is kind 4, not 2.
    const uint32_t kind = event.held ? kHeld : event.down ? kPress : kRelease;
    event.down = true;
    event.held = false;
    // A modifier key may report itself as a modifier being down; clearing the flags lets a binding
    // on that key alone match both its press and its release.
    if (keybindingtable::IsModifierKey(event.key)) {
        event.ctrl = false;
        event.alt = false;
        event.shift = false;
        event.extra = false;
    }
    return kind;
}

// Fires every matching record, not just the first, and changes the caller's event through
// Normalise. The result is false even when handlers ran, so it does not tell whether the key was
// used.
bool KeyBindingTable::HandleKey(uint32_t contextMask, KeyEventRecord& event)
{
    if (contextMask == 0 || event.key == -1)
        return false;
    const uint32_t kind = Normalise(event);
    m_kind = kind;
    // By index: a handler may append bindings.
    for (size_t i = 0; i < m_records.size(); ++i) {
        KeyBinding& record = m_records[i];
        if (!record.m_handler || !(record.m_triggers & kind) || !(record.m_contexts & contextMask) ||
            !record.HasKey(event))
            continue;
        // Only bindings that also fire on release keep a pending press. Each press or held event
        // they fire on renews the time, and a real release clears it so that Poll does not fire a
        // second one.
        if (!keybindingtable::IsModifierKey(event.key) && (record.m_triggers & kRelease))
            record.m_pressTime = kind == kRelease ? -1.0 : AppClock::Get();
        // The copy keeps the function alive should the handler replace the one stored in its own
        // record.
        const KeyBindingHandler handler = record.m_handler;
        handler(record.m_event, record.m_userValue);
    }
    return false;
}

void KeyBindingTable::Poll()
{
    const double now = AppClock::Get();
    for (size_t i = 0; i < m_records.size(); ++i) {
        KeyBinding& record = m_records[i];
        // A press noted at 10.0 is left alone at 10.4 and released at 10.6, because 10.0 is then
        // less than 10.1. The test against zero skips records with nothing pending.
        if (!(record.m_pressTime > 0.0 && record.m_pressTime < now - 0.5))
            continue;
        // Cleared before the call, so one press gives one release here.
        record.m_pressTime = -1.0;
        m_kind = kRelease;
        if (record.m_handler) {
            const KeyBindingHandler handler = record.m_handler;
            handler(record.m_event, record.m_userValue);
        }
    }
}

// Lists what HandleKey would match without calling anything. The event is a copy, so the caller's
// stays unchanged; records without a handler count too, and an event name appears once for each
// matching record.
void KeyBindingTable::CollectEvents(uint32_t contextMask, KeyEventRecord event, std::vector<Zel::PString>& events) const
{
    const uint32_t kind = Normalise(event);
    for (const KeyBinding& record : m_records)
        if ((record.m_contexts & contextMask) && (record.m_triggers & kind) && record.HasKey(event))
            events.push_back(record.m_event);
}

std::string KeyBindingTable::GetBindingText(const Zel::PString& event) const
{
    // Records without keys are passed over, so a later record of the same event can supply the
    // text. The leading space lets the result be appended to a label directly.
    for (const KeyBinding& record : m_records)
        if (record.m_event == event && record.m_keyCount > 0)
            return " '" + KeyboardMap::KeyText(record.m_keys[0]) + "'";
    return std::string();
}
