#pragma once

#include "containers/TagContainer.h"
#include "net/CXURL.h"
#include "text/ZelPString.h"

class DragData;
class MapObject;
class NuMessageRecipient;
struct NuPointerEvent;

// One message of the game's message bus: an interned name, compared by
// handle, and the recipient that sends it. Built on the sender's stack and
// delivered by direct calls; records that carry more derive from it and are
// told apart by their name.
class NuMessageData
{
public:
    NuMessageData(const Zel::PString& name, NuMessageRecipient* source) : name(name), source(source) {}
    virtual ~NuMessageData() = default;
    NuMessageData(const NuMessageData&) = delete;
    NuMessageData& operator=(const NuMessageData&) = delete;

    Zel::PString name;
    NuMessageRecipient* source;
};

// "menu-item-selected": the chosen item's menu soup. The record holds its
// own reference to the soup for as long as it lives, so a handler may read
// it even when the menu drops the item meanwhile.
class MenuSelectMessageData : public NuMessageData
{
public:
    MenuSelectMessageData(const Zel::PString& name, NuMessageRecipient* source, const TagContainer& item)
        : NuMessageData(name, source), item(item)
    {
    }

    TagContainer item;
};

// Messages a pointer caused ("clicked"): the pointer event, owned by the
// sender and valid for the delivery only.
class NuMessageDataMouse : public NuMessageData
{
public:
    NuMessageDataMouse(const Zel::PString& name, NuMessageRecipient* source, const NuPointerEvent* pointer)
        : NuMessageData(name, source), pointer(pointer)
    {
    }

    const NuPointerEvent* pointer;
};

// The drag messages ("drag-begin", "drag-drop", ...): the pointer and the
// dragged data, both owned by the sender.
class DragDropMessageData : public NuMessageDataMouse
{
public:
    DragDropMessageData(const Zel::PString& name, NuMessageRecipient* source, const NuPointerEvent* pointer,
                        DragData* drag)
        : NuMessageDataMouse(name, source, pointer), drag(drag)
    {
    }

    DragData* drag;
};

// "target-selected": the map object the user chose, or none.
class TargetSelectMessageData : public NuMessageData
{
public:
    TargetSelectMessageData(const Zel::PString& name, NuMessageRecipient* source, MapObject* target)
        : NuMessageData(name, source), target(target)
    {
    }

    MapObject* target;
};

// "browser-link": a followed link of a browser element, its URL and the
// link's target name (none unless the link names one). Copies of both, so
// the record outlives the page it came from.
class NuMessageData_Browser : public NuMessageData
{
public:
    NuMessageData_Browser(const Zel::PString& name, NuMessageRecipient* source, const CXURL& url,
                          const Zel::PString& target)
        : NuMessageData(name, source), url(url), target(target)
    {
    }

    CXURL url;
    Zel::PString target;
};

// Names interned once per process; handlers compare by handle.
namespace NuMessageNames {
const Zel::PString& PipeClosed();
const Zel::PString& Close();
const Zel::PString& Clicked();
const Zel::PString& Click();
const Zel::PString& DragBegin();
const Zel::PString& DragDrop();
const Zel::PString& DragAccepted();
const Zel::PString& DragRejected();
const Zel::PString& MenuItemSelected();
const Zel::PString& MenuItemToggled();
const Zel::PString& TargetSelected();
const Zel::PString& ListUpdated();
const Zel::PString& ListDestroyed();
const Zel::PString& GlobalCoordinatesChanged();
const Zel::PString& BrowserLink();
} // namespace NuMessageNames
