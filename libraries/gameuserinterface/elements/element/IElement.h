#pragma once

#include "draw/DisplayInterface.h"

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DisplayInterface;
class HolvarPropertyHandle;
using HolvarPropertyList = std::vector<HolvarPropertyHandle>;
class HolvarAssetAccessor;
class IElement;
class InterfaceSounds;
class TextureGroup;
class TTFont;
class UIWindowSystem;

// A key event as the interface module hands it on: the virtual-key code first.
struct UIKeyEvent
{
    int32_t keyCode = 0;
    bool down = true;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool repeat = false;
};

// Mouse-event flag bits.
namespace UIMouse {
constexpr uint32_t kLeftDown = 0x1;
constexpr uint32_t kLeftWasDown = 0x2;
constexpr uint32_t kRightDown = 0x4;
constexpr uint32_t kRightWasDown = 0x8;
// Bits 0-3 moved up for an element beneath a modal sibling, and the mark that they were.
constexpr uint32_t kOutsideShift = 12;
constexpr uint32_t kOutsideMoved = 0x10000;
// A button down now, or down before, with the outside variants.
constexpr uint32_t kAnyDownNow = 0x5005;
constexpr uint32_t kAnyDownBefore = 0xA00A;
} // namespace UIMouse

// Child event codes.
namespace UIEvent {
constexpr int32_t kClicked = 1;
constexpr int32_t kRightClicked = 2;
constexpr int32_t kDoubleClick = 3;
constexpr int32_t kMouseEnter = 100;
constexpr int32_t kMouseLeave = 101;
constexpr int32_t kMouseDown = 102;
constexpr int32_t kMouseUp = 103;
constexpr int32_t kMouseRepeat = 104;
constexpr int32_t kDragBegin = 105;
constexpr int32_t kDragAccepted = 106;
constexpr int32_t kDragRejected = 107;
constexpr int32_t kValueChanged = 108;
} // namespace UIEvent

// The rectangle at the front of every element; half-open on the right and bottom.
class IRect2
{
public:
    IRect2() = default;
    IRect2(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    virtual ~IRect2() = default;
    IRect2(const IRect2&) = default;
    IRect2& operator=(const IRect2&) = default;

    virtual bool HitTest(UIPoint point) const
    {
        return left <= point.x && point.x < right && top <= point.y && point.y < bottom;
    }
    bool SameEdges(const IRect2& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }

    float left = -10000.0f;
    float top = -10000.0f;
    float right = 10000.0f;
    float bottom = 10000.0f;
};

// A drag payload: what a list element puts on the window system while rows are
// dragged. The element that began it owns it.
class DragData
{
public:
    virtual ~DragData() = default;
    IElement* source = nullptr;
    UIWindowSystem* owner = nullptr;
};

// The base of every in-game interface element: a rectangle (in its window's
// coordinates), a z-ordered list of children (the first drawn first, the last
// on top), the parent and window links, and the state the interface relies on:
// visibility, keyboard focus along a path of focus children, hover, per-pointer
// routes to one child (capture), tab stops, a four-character id, a z level,
// tooltips, help texts, a skin, layout anchors and flags.
//
// Pointer events walk the children from the top down and are routed through
// the pointer's captured child while a button stays down; child events (codes
// above) bubble to the root, playing an interface sound where one is set.
// Elements do not own their children, parent or window; a dialog deletes its
// children (except embedded ones). Close hands an element to the window
// system, which deletes it at its next update. One thread drives the tree;
// the element takes no lock of its own.
class IElement : public IRect2, public CXSafePointerTarget
{
public:
    IElement();
    ~IElement() override;
    IElement(const IElement&) = delete;
    IElement& operator=(const IElement&) = delete;

    static int64_t GetLiveCount();

    // Virtual operations, in the order subclasses meet them.
    virtual void SetVisible(bool visible);
    virtual void RemoveChild(IElement* child);
    virtual void Close();
    virtual void CapturePointer(uint64_t pointer, IElement* child);
    virtual void OnPointerCaptured(uint64_t pointer);
    virtual void ReleasePointer(uint64_t pointer);
    virtual void OnPointerDown(uint64_t pointer);
    virtual void OnPointerUp(uint64_t pointer);
    virtual bool OnMouseWheel(float delta);
    virtual void SetHoverChild(IElement* child);
    virtual void OnMouseEnter();
    virtual bool OnMouseMove(UIPoint point, uint32_t buttons);
    virtual void OnMouseLeave();
    virtual void TakeFocus();
    virtual void OnFocusGained();
    virtual void OnFocusLost();
    virtual bool CanTakeFocus() const;
    virtual void FocusNext();
    virtual void FocusPrevious();
    virtual bool IsTabStop() const { return m_tabStop; }
    virtual void SetTabStop(bool tabStop) { m_tabStop = tabStop; }
    virtual void BindKUIDVariable(KUID*) {}
    virtual void BindIntVariable(int32_t*) {}
    virtual void BindFloatVariable(float*) {}
    virtual void SetRange(float, float, float, float) {}
    virtual void SetScrollBar(IElement*) {}
    virtual void SetNumeric(bool, int32_t) {}
    virtual void SetText(const Zel::PString&) {}
    virtual void SetJustify(int32_t) {}
    // The element a double click on this one clicks ("dblclick"); most kinds have none.
    virtual void SetDoubleClickTarget(IElement*) {}
    virtual void ActivatePrimary() {}
    virtual void AfterActivate() {}
    virtual void ActivateSecondary() {}
    virtual void SetDisabled(bool disabled);
    virtual Zel::PString GetHelpTextAt(UIPoint point) const;
    virtual void SetWindow(IElement* window);
    virtual void FillDragData(DragData*) {}
    virtual void AcceptDrop(DragData* drag);
    virtual void MoveBy(float dx, float dy);
    virtual void SetSize(float width, float height);
    virtual void ResizeBy(float dw, float dh);
    virtual void MoveTo(float x, float y);
    virtual void BringToFront();
    virtual void SendToBack();
    virtual IElement* GetFocusTarget() { return this; }
    virtual UIPoint ToScreen(UIPoint point) const;
    virtual UIPoint ToScreenFromChild(UIPoint point) const;
    virtual UIPoint FromScreen(UIPoint point) const;
    virtual UIPoint FromScreenToChild(UIPoint point) const;
    virtual void Draw(DisplayInterface& display);
    virtual bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags);
    virtual void OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags);
    virtual bool OnChar(uint32_t codePoint);
    virtual bool OnKey(const UIKeyEvent& key);
    virtual bool OnShortcut(const UIKeyEvent& key);
    virtual void OnChildEvent(IElement* source, int32_t code);
    virtual void OnResized() {}
    // Appends the element's properties by name, for property browsers and
    // pages: the rectangle, "text-id", "tooltip", "enabled",
    // "can-click-through", "can-recieve-focus", "visible"; kinds add theirs
    // after these. The records edit the element in place and must not outlive it.
    virtual void ListProperties(HolvarPropertyList& list);
    virtual bool IsInputControl(UIPoint) const { return false; }
    virtual UIWindowSystem* GetWindowSystem() const;
    virtual void RemoveFromParent(IElement* parent);
    virtual void AttachTo(IElement* parent);
    // Dialogs answer true and describe the key bound to one of their elements.
    virtual bool IsDialog() const { return false; }
    // A layout line the dialog reader has no rule of its own for (colours,
    // wrapping, scroll-bar looks); true when the element used it.
    virtual bool ApplyLayoutLine(const std::string&, const std::string&) { return false; }
    // A pane of a layout file: later elements go into it until "endpane", and
    // placing it refreshes its scroll bars.
    virtual bool IsLayoutContainer() const { return false; }
    virtual void OnLayoutPlaced() {}
    virtual bool DescribeKeyBinding(const IElement*, Zel::PString& /*keyText*/, uint32_t& /*mask*/) const
    {
        return false;
    }

    // The tree.
    static void AttachChild(IElement* parent, IElement* child);
    // Unlinks from the parent, clears the parent and (when shared with it) the window.
    void DetachFromParent();
    IElement* GetParent() const { return m_parent; }
    IElement* GetWindow() const { return m_window; }
    IElement* FirstChild() const { return m_firstChild; }
    IElement* LastChild() const { return m_lastChild; }
    IElement* NextSibling() const { return m_next; }
    IElement* PreviousSibling() const { return m_previous; }
    uint32_t GetChildCount() const;
    IElement* FindElement(uint32_t id) const;
    IElement* ChildAt(UIPoint point) const;
    IElement* FindPointerTarget(uint64_t pointer) const;
    bool IsPointerDown(uint64_t pointer) const;
    IElement* GetFocusChild() const { return m_focusChild; }
    IElement* GetHoverChild() const { return m_hoverChild; }
    IElement* GetDeepestFocus();
    bool IsInputAt(UIPoint point) const;
    static void DropFocus(IElement* element);
    void CapturePointers(IElement* element);
    bool IsRoutingFrozen() const;
    void UpdateLayout();
    void BeginDrag(DragData* drag);

    // Ids, flags and texts.
    void SetIdFromText(const char* text);
    void SetId(uint32_t id) { m_elementId = id; }
    uint32_t GetId() const { return m_elementId; }
    void SetFocusable(bool focusable, bool recursive);
    void SetFlag(uint32_t mask, bool on);
    void ClearFlags() { m_flags = 0; }
    uint32_t GetFlags() const { return m_flags; }
    void SetToolTip(const Zel::PString& text);
    Zel::PString GetToolTip() const;
    uint32_t GetKeyHintMask() const { return m_keyHintMask; }
    void SetHelpText(const Zel::PString& text) { m_helpText = text; }
    const Zel::PString& GetHelpText() const { return m_helpText; }

    // Skin and asset image.
    void SetSkinTexture(int32_t slot, HolvarAssetAccessor* source, const char* name);
    TextureGroup& GetSkin() { return *m_skin; }
    void SetAssetImage(const KUID& kuid);
    const KUID& GetAssetImageKUID() const { return m_assetKUID; }

    // Font: "swiss12" until set.
    void SetFont(TTFont* font, float sizeFactor);
    TTFont* GetFont() const;
    float GetFontSize() const { return m_fontSize; }

    // Plain state.
    bool IsVisible() const { return m_visible; }
    bool IsEnabled() const { return m_enabled; }
    bool IsHovered() const { return m_hovered; }
    void SetClickThrough(bool on) { m_clickThrough = on; }
    bool IsClickThrough() const { return m_clickThrough; }
    void SetModal(bool on) { m_modal = on; }
    bool IsModal() const { return m_modal; }
    void SetEmbedded(bool on) { m_embedded = on; }
    bool IsEmbedded() const { return m_embedded; }
    void SetZLevel(int32_t level) { m_zLevel = level; }
    int32_t GetZLevel() const { return m_zLevel; }
    void SetInterfaceSounds(InterfaceSounds* sounds) { m_sounds = sounds; }
    void SetAnchors(bool moveLeft, bool moveRight, bool moveTop, bool moveBottom);
    bool AnchorLeft() const { return m_moveLeft; }
    bool AnchorRight() const { return m_moveRight; }
    bool AnchorTop() const { return m_moveTop; }
    bool AnchorBottom() const { return m_moveBottom; }
    void SetCanTakeFocus(bool on) { m_canTakeFocus = on; }
    // A boolean property on bits of the element's flags word.
    void AddFlagProperty(HolvarPropertyList& list, const char* name, uint32_t mask);

protected:
    // Help mode on the menu bar of the reachable window system: the event is
    // taken (true) when help mode is on.
    bool HandleHelpMode(UIPoint point, uint32_t flags);
    bool ShowHelpText(UIPoint point);
    bool OpenHelpLink(UIPoint point);

private:
    struct Route
    {
        bool down = false;
        IElement* target = nullptr;
    };

    void LinkAtBottom(IElement* child);
    void LinkAbove(IElement* child, IElement* below);
    void LinkBelow(IElement* child, IElement* above);
    void Unlink(IElement* child);
    bool ModalAbove(const IElement* target) const;
    static uint32_t ToOutside(uint32_t flags);

    IElement* m_firstChild = nullptr;
    IElement* m_lastChild = nullptr;
    std::unique_ptr<DragData> m_drag;
    bool m_embedded = false;
    mutable TTFont* m_font = nullptr;
    mutable bool m_fontResolved = false;
    float m_fontSize = 1.0f;
    bool m_enabled = true;
    IElement* m_focusChild = nullptr;
    std::unique_ptr<TextureGroup> m_skin;
    bool m_visible = true;
    bool m_hovered = false;
    bool m_clickThrough = false;
    bool m_canTakeFocus = false;
    bool m_tabStop = false;
    IElement* m_previous = nullptr;
    IElement* m_next = nullptr;
    IElement* m_listOwner = nullptr;
    IElement* m_parent = nullptr;
    IElement* m_window = nullptr;
    IElement* m_hoverChild = nullptr;
    int32_t m_zLevel = 0;
    uint32_t m_elementId = 0;
    Zel::PString m_toolTip;
    Zel::PString m_toolTipWithKeys;
    uint32_t m_keyHintMask = 0;
    Zel::PString m_helpText;
    IRect2 m_lastLayout;
    bool m_modal = false;
    InterfaceSounds* m_sounds = nullptr;
    KUID m_assetKUID;
    bool m_moveLeft = false;
    bool m_moveRight = false;
    bool m_moveTop = false;
    bool m_moveBottom = false;
    uint32_t m_flags = 0;
    std::map<uint64_t, Route> m_routes;
    double m_captureStamp = -1.0;

    static std::atomic<int64_t> s_liveCount;

public:
    // Resolves asset images (texture groups, textures, thumbnails) into the skin;
    // installed by the program. Without one, SetAssetImage only clears the skin.
    using AssetImageResolver = void (*)(IElement& element, const KUID& kuid);
    static void SetAssetImageResolver(AssetImageResolver resolver);
    // The entries the resolver gives for the asset, copied into a group of
    // the caller's (elements' own standard textures); the group is emptied
    // first and stays empty without a resolver or an image.
    static void LoadAssetImage(const KUID& kuid, TextureGroup& into);
    // The standard dialog textures (boxes, lists and bars draw entry 7 as their frame).
    static constexpr KUID kStandardDialogTextures = KUID(30501, 12021, 0);
};
