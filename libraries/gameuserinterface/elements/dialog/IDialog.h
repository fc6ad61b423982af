#pragma once

#include "element/IElement.h"

#include "text/CXString.h"

#include <cstdint>
#include <string>
#include <vector>

class HolvarAssetAccessor;
class IGroup;
class UIClockEditor;
class UIClockEnvironment;
class UIWindowSystem;

// Turns keys into the command names active for a dialog (the keyboard map
// of the dialog layer) and describes the key bound to a command.
class UIKeyCommands
{
public:
    virtual ~UIKeyCommands() = default;
    virtual std::vector<Zel::PString> ResolveKey(const UIKeyEvent& key) = 0;
    // The key text of the command ("Ctrl+S") and the binding's context mask; false without a binding.
    virtual bool DescribeCommand(const Zel::PString& command, Zel::PString& keys, uint32_t& mask) = 0;
};

// The element that holds one dialog's content as read from its layout file:
// its size, border and grow limits, group slots, key bindings, position rules
// and info fields. UpdateDialog runs once a frame before drawing. The dialog
// owns its children and deletes them (all but embedded ones) when it goes.
// Tables are bounded; entries past them are ignored.
class IDialog : public IElement
{
public:
    static constexpr int32_t kMaxKeyBindings = 200;
    static constexpr int32_t kMaxPositionRules = 50;
    static constexpr int32_t kMaxInfoFields = 30;
    static constexpr int32_t kGroupSlots = 20;
    static constexpr int32_t kBorder = 67;

    struct KeyBinding
    {
        IGroup* group = nullptr;
        IElement* element = nullptr;
        Zel::PString command;
        bool primary = true;
    };
    struct PositionRule
    {
        bool yAxis = false;
        IElement* element = nullptr;
        float scale = 0.0f;
        float offset = 0.0f;
    };
    struct InfoField
    {
        IElement* element = nullptr;
        uint32_t id = 0;
    };

    IDialog();
    ~IDialog() override;

    bool IsDialog() const override { return true; }
    bool DescribeKeyBinding(const IElement* element, Zel::PString& keyText, uint32_t& mask) const override;
    bool OnShortcut(const UIKeyEvent& key) override;

    virtual void GetInfoText(uint32_t id, std::string& text);
    virtual void OnValueElement(uint32_t, IElement*) {}
    virtual void OnTitleElement(uint32_t, IElement*) {}
    virtual void OnListValueElement(uint32_t, IElement*) {}
    virtual IElement* CreateCustomElement(uint32_t) { return nullptr; }
    virtual void OnLayoutUpdated() {}

    // Reads the layout file (relative to the resources folder) into the dialog.
    void ReadConfig(UIWindowSystem* system, const char* path);
    // The same through a given folder accessor.
    void ReadConfig(UIWindowSystem* system, HolvarAssetAccessor* accessor, const CXString& path);

    void UpdateDialog(IElement* shown);
    void SetPositionRule(IElement* element, float scale, float offset, bool yAxis);
    void MarkGroupsChanged();
    static IDialog* FindDialog(IElement* element);

    // Fires the first binding whose command the key resolves to; true when
    // one was found (fired or not).
    bool FireKeyBindings(const std::vector<Zel::PString>& commands);
    void SetKeyCommands(UIKeyCommands* commands) { m_keyCommands = commands; }
    void SetActiveGroup(IGroup* group) { m_activeGroup = group; }
    // The world's environment and the route editor that clocks of this dialog's layout show and edit.
    void SetClockServices(UIClockEnvironment* environment, UIClockEditor* editor)
    {
        m_clockEnvironment = environment;
        m_clockEditor = editor;
    }
    UIClockEnvironment* GetClockEnvironment() const { return m_clockEnvironment; }
    UIClockEditor* GetClockEditor() const { return m_clockEditor; }

    int32_t dialogWidth = 200;
    int32_t dialogHeight = 400;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    bool isModal = false;
    bool hasBorder = true;
    bool hasKeyBindings = false;
    bool hasGrowLimits = false;
    int32_t minWidth = 67;
    int32_t maxWidth = 0;
    int32_t minHeight = 67;
    int32_t maxHeight = 0;
    std::string overlayButtons[2];
    bool scalable = true;
    IGroup* groups[kGroupSlots] = {};
    float tabRevealTime = 0.0f;

    const std::vector<KeyBinding>& GetKeyBindings() const { return m_keyBindings; }
    const std::vector<PositionRule>& GetPositionRules() const { return m_positionRules; }
    const std::vector<InfoField>& GetInfoFields() const { return m_infoFields; }

private:
    friend class IDialogLayoutReader;
    void SlideGroups(float width, float height, float rate, double now);

    std::vector<KeyBinding> m_keyBindings;
    UIKeyCommands* m_keyCommands = nullptr;
    IGroup* m_activeGroup = nullptr;
    std::vector<PositionRule> m_positionRules;
    double m_lastUpdateTime = -1.0;
    std::vector<InfoField> m_infoFields;
    UIClockEnvironment* m_clockEnvironment = nullptr;
    UIClockEditor* m_clockEditor = nullptr;
};
