#pragma once

#include "Win32Clipboard.h"
#include "memory/DynamicReferenceCount.h"
#include "streams/CXResult.h"
#include "tasks/CXMessage.h"
#include "tree/CageGeometry.h"

class CXOSSoupDrag;
class UICustomControl;

// The record of "Drag-Enter", "Drag-Within" and "Drag-Receive": the dragged
// data, valid only while the message is handled, and the cursor in screen
// coordinates. "Drag-Leave" is the plain record.
struct CageDragMessage : CXMessage
{
    CageDragMessage(const char* name, CXMessageTarget* source, CXOSSoupDrag* drag, CagePoint point)
        : CXMessage(name, source), drag(drag), point(point)
    {
    }
    CXOSSoupDrag* drag;
    CagePoint point;
};

// OLE drag and drop on an owner-drawn control, as named messages raised on the
// control: a handled message (result 0) means copying, anything else no drop.
// "Drag-Enter" decides whether the control takes the drag at all; while the
// cursor moves over a control that took it, "Drag-Within" (same record, the
// data kept from the enter) lets the handler follow the cursor and refuse a
// place; nobody handling it keeps the enter's answer. "Drag-Receive" decides
// the drop. Counted: the control holds one reference, OLE its own while
// registered; the control clears its pointer before it goes.
class UICustomControlDropTarget final : public IDropTarget, public DynamicReferenceCount
{
public:
    explicit UICustomControlDropTarget(UICustomControl* control);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

    void ForgetControl() { m_control = nullptr; }
    UICustomControl* GetControl() const { return m_control; }

private:
    ~UICustomControlDropTarget() override;
    // The answer of raising the named drag message with the data and point.
    CXResult Raise(const char* name, IDataObject* data, POINTL pt);
    void ForgetData();

    UICustomControl* m_control;
    // The data of an accepted enter, for "Drag-Within"; null otherwise.
    IDataObject* m_enteredData = nullptr;
    bool m_entered = false;
};
