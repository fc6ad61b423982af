#include "shell/CXOSSoupDrag.h"

#include "shell/CageText.h"

namespace {

FORMATETC FileFormat()
{
    return FORMATETC{static_cast<CLIPFORMAT>(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

} // namespace

CXOSSoupDrag::CXOSSoupDrag(IDataObject* data) : m_data(data)
{
    if (m_data)
        m_data->AddRef();
}

CXOSSoupDrag::~CXOSSoupDrag()
{
    if (m_data)
        m_data->Release();
}

bool CXOSSoupDrag::HasFiles() const
{
    FORMATETC format = FileFormat();
    return m_data && m_data->QueryGetData(&format) == S_OK;
}

std::vector<CXString> CXOSSoupDrag::GetFiles() const
{
    std::vector<CXString> files;
    if (!m_data)
        return files;
    FORMATETC format = FileFormat();
    STGMEDIUM medium{};
    if (m_data->GetData(&format, &medium) != S_OK)
        return files;
    HDROP drop = medium.hGlobal;
    const UINT count = drop ? DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0) : 0;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::u16string name(static_cast<size_t>(length) + 1, u'\0');
        const UINT copied = DragQueryFileW(drop, i, name.data(), length + 1);
        files.push_back(CageFromWide(name.data(), copied));
    }
    ReleaseStgMedium(&medium);
    return files;
}

int32_t CXOSSoupDrag::RunDrag(int32_t /*allowedOperations*/)
{
    return 0;
}
