#pragma once

#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "text/CXString.h"
#include "tree/CageGeometry.h"

class CageRegion;

// The base of everything in the desktop toolkit. Elements form trees whose
// root is a top-level window; a parent owns its subtree, and `Close` closes
// the children first and deletes the element. Named messages an element does
// not handle climb to its parent (`FindHandler`), so a message raised deep in
// a window reaches each ancestor until one handles it (result 0), or comes
// back -2 from the root. Main thread only.
//
// Layout: per axis an anchor mode, 0 fixed, 1 following the parent's far edge
// (the anchors are offsets from it), 2 stretching with the parent.
class UIElement : public CXMessageTarget
{
public:
    UIElement();
    // Unlinks a still-linked element without telling anybody; children are
    // neither closed nor deleted.
    ~UIElement() override;
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // The parent.
    CXMessageTarget* FindHandler(CXResult& result, const CXMessage& message) override;
    CXString GetName() const override;
    // The element for a log line: "CXMessageTarget{%p='%s'}" with its address
    // and its name (the kernel's debug text of every message target).
    CXString GetDescription() const { return DebugText(); }

    // Sets the open flag, then CreateNative.
    virtual void Open();
    // Closes every child, DestroyNative, RemoveFromParent, then deletes the element.
    virtual void Close();
    // Links child before the sibling (appends without one); refuses null,
    // this element and its ancestors.
    virtual void InsertChild(UIElement* child, UIElement* before);
    virtual void RemoveFromParent();
    virtual void SetVisible(bool visible);
    // Visible here and in every ancestor; false without a parent.
    virtual bool IsShown() const;
    virtual bool IsActive() const;
    virtual void SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t horizontalMode,
                            int32_t verticalMode);
    virtual CageRect GetFrame() const;
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    // Re-lays out the children that depend on this element's size.
    virtual void FrameChanged();
    virtual void GetMinSize(int32_t& width, int32_t& height) const;
    virtual void GetPreferredSize(int32_t& width, int32_t& height);
    virtual void SetText(const CXString& text);
    virtual void InvalidateRegion(const CageRegion& region);
    virtual void InvalidateRect(const CageRect& rect);
    virtual void Invalidate();
    virtual void Focus();
    virtual bool HasFocus() const;
    // Added to the children's positions; scrolling elements move it.
    virtual CagePoint GetContentOrigin() const;
    // Passes the rectangle on to the parent in its content coordinates.
    virtual void RevealRect(const CageRect& rect);
    virtual void CreateNative();
    virtual void DestroyNative();
    // Computes the frame from the anchors, modes and the parent's size.
    virtual void ApplyLayout();
    virtual void ChildrenChanged();
    virtual void ChildLayoutChanged();
    virtual void AncestorVisibilityChanged(bool visible);

    // Inserts as the first (topmost) child.
    void AddChild(UIElement* child);
    UIElement* FirstChild() const { return m_firstChild; }
    UIElement* LastChild() const { return m_lastChild; }
    UIElement* NextSibling() const { return m_next; }
    UIElement* PreviousSibling() const { return m_previous; }
    UIElement* GetParent() const { return m_parent; }
    // ApplyLayout, then FrameChanged when an open element's frame changed.
    void UpdateLayout();
    void SetSize(int32_t width, int32_t height);
    // Moves the frame and the anchors together; size and modes stay.
    void MoveTo(int32_t x, int32_t y);
    void GetRequiredParentSize(int32_t& width, int32_t& height) const;
    // Adds the positions and content origins up to (not including) ancestor;
    // a null ancestor gives the root's coordinates.
    CagePoint LocalToAncestor(CagePoint point, const UIElement* ancestor) const;
    // +1 or -1; never below 0.
    void SuppressNotifications(int32_t delta);
    bool AreNotificationsSuppressed() const { return m_suppression > 0; }

    // Raises a message on this element: its own HandleMessage, synchronously.
    CXResult RaiseMessage(const CXMessage& message);
    CXResult RaiseMessage(const char* name);

    bool IsOpen() const { return m_open; }
    bool IsVisible() const { return m_visible; }
    const CXString& GetText() const { return m_text; }
    void SetName(const CXString& name) { m_name = name; }
    CagePoint GetPosition() const { return CagePoint{m_x, m_y}; }
    int32_t GetHorizontalMode() const { return m_horizontalMode; }
    int32_t GetVerticalMode() const { return m_verticalMode; }
    void GetAnchors(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;

protected:
    void SetMinSize(int32_t width, int32_t height)
    {
        m_minWidth = width;
        m_minHeight = height;
    }
    void StoreVisible(bool visible) { m_visible = visible; }
    void StoreText(const CXString& text) { m_text = text; }

private:
    void Unlink();

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_suppression = 0;
    UIElement* m_previous = nullptr;
    UIElement* m_next = nullptr;
    UIElement* m_firstChild = nullptr;
    UIElement* m_lastChild = nullptr;
    int32_t m_requiredWidth = 0;
    int32_t m_requiredHeight = 0;
    int32_t m_minHeight = 0;
    int32_t m_minWidth = 0;
    int32_t m_horizontalMode = 0;
    int32_t m_verticalMode = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    CXString m_text;
    bool m_visible = true;
    UIElement* m_parent = nullptr;
    CXString m_name;
    bool m_open = false;
};
