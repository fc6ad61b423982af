#include "owner/UICustomControlDropTarget.h"

#include "owner/UICustomControl.h"
#include "shell/CXOSSoupDrag.h"

UICustomControlDropTarget::UICustomControlDropTarget(UICustomControl* control) : m_control(control) {}

UICustomControlDropTarget::~UICustomControlDropTarget()
{
    ForgetData();
}

HRESULT UICustomControlDropTarget::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG UICustomControlDropTarget::AddRef()
{
    DynamicReferenceCount::AddRef();
    return ReferenceCount();
}

ULONG UICustomControlDropTarget::Release()
{
    const uint32_t count = ReferenceCount();
    const ULONG left = count > 0 ? count - 1 : 0;
    DynamicReferenceCount::Release();
    return left;
}

void UICustomControlDropTarget::ForgetData()
{
    if (m_enteredData)
        m_enteredData->Release();
    m_enteredData = nullptr;
    m_entered = false;
}

CXResult UICustomControlDropTarget::Raise(const char* name, IDataObject* data, POINTL pt)
{
    if (!m_control)
        return CXResultNotHandled;
    CXOSSoupDrag drag(data);
    CageDragMessage message(name, m_control, &drag, CagePoint{pt.x, pt.y});
    return m_control->RaiseMessage(message);
}

HRESULT UICustomControlDropTarget::DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect)
{
    if (!data || !effect)
        return E_INVALIDARG;
    ForgetData();
    m_entered = Raise("Drag-Enter", data, pt) == CXResultOK;
    if (m_entered) {
        m_enteredData = data;
        data->AddRef();
    }
    *effect = m_entered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT UICustomControlDropTarget::DragOver(DWORD, POINTL pt, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    if (!m_entered) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    const CXResult result = Raise("Drag-Within", m_enteredData, pt);
    *effect = result == CXResultOK || result == CXResultNotHandled ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT UICustomControlDropTarget::DragLeave()
{
    ForgetData();
    if (m_control)
        m_control->RaiseMessage("Drag-Leave");
    return S_OK;
}

HRESULT UICustomControlDropTarget::Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect)
{
    if (!data || !effect)
        return E_INVALIDARG;
    ForgetData();
    *effect = Raise("Drag-Receive", data, pt) == CXResultOK ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}
