#pragma once

#include "keymap/KeyboardMap.h"

#include "element/IElement.h"

#include <cstdint>
#include <memory>
#include <string>

class TextureGroup;

// The field in which the user binds a key combination to one command: it
// shows the combination bound now, takes the next key pressed while it has
// the focus (Esc clears it, Enter leaves it as it is), and marks in red every
// pair of fields that bind one combination in overlapping input contexts.
// Fields are registered by command name, the first field of a name only; a
// second one for the same command edits its binding but is never marked.
// Child events to itself: 108 after every key it took and after Esc; 1 and 2
// for a left and a right press.
class IKeyInput : public IElement
{
public:
    static constexpr int32_t kValueChanged = 108;

    IKeyInput(const std::string& command, const std::string& contexts);
    ~IKeyInput() override;

    void SetKeys(const KeyboardMap::KeyCombination& keys);
    void SetKeysFromText(const std::string& text);
    void SetContexts(uint32_t mask);
    void MarkConflicts();
    void ClearConflicts();

    const KeyboardMap::KeyCombination& GetKeys() const { return m_keys; }
    uint32_t GetContexts() const { return m_contexts; }
    const std::string& GetCommand() const { return m_command; }
    bool HasConflict() const { return m_conflict; }
    bool IsCapturing() const { return m_capturing; }
    bool IsRegistered() const;
    // The modifiers' interface texts, then the key's name.
    std::string GetDisplayText() const;

    void Close() override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    // The base list, then "keybind" (the combination's key text) and
    // "context" (the context list; a new mask moves the conflict marks).
    void ListProperties(HolvarPropertyList& list) override;

private:
    void Unregister();
    template <typename Visit>
    void ForEachPartner(Visit&& visit) const;

    std::unique_ptr<TextureGroup> m_background;
    TTFont* m_font = nullptr;
    bool m_capturing = false;
    std::string m_command;
    uint32_t m_contexts = 0;
    KeyboardMap::KeyCombination m_keys;
    bool m_conflict = false;
};
