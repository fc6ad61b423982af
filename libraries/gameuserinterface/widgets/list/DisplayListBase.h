#pragma once

#include "element/IElement.h"

#include "bus/NuMessageRecipient.h"

class DisplayInterface;
class UIWindowSystem;

// A list drag in progress: the element the pointer is over (none while it
// is over no list that takes the rows), and the drawing of the dragged rows
// under the pointer. Registered with the window system as its current drag
// only when it carries items; destroying it clears that registration.
class ListDragData : public DragData
{
public:
    ~ListDragData() override;
    virtual void Draw(DisplayInterface& display) = 0;
    virtual bool HasItems() const = 0;
    // Makes this the window system's current drag (nothing without one).
    void Register(IElement* sourceElement, UIWindowSystem* system);

    IElement* target = nullptr;
};

// What every list has whatever its row type: the element, its own recipient
// on the message bus (whatever it is handed goes to everyone listening on
// its pipes) and the drop side of a drag.
class DisplayListBase : public IElement, public NuMessageRecipient
{
public:
    // Forwards to every connected listener; handled.
    int HandleMessage(NuMessageData& message) override;

    // Another list's rows are dragged over this one at point: chooses where a
    // drop would go and animates the gap there. True when taken.
    virtual bool OnDragOver(UIPoint point, ListDragData* drag) = 0;

    // Walks the elements under a screen point from the top down (the topmost
    // element hit and its children) and offers the drag to the lists met.
    // True when a list took it.
    static bool WalkDragTargets(IElement* root, UIPoint point, ListDragData* drag);
};
