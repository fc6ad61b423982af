#include "lists/HolvarAssetFileListArchived.h"

#include "storage/HolvarAssetAccessorArchived.h"

HolvarAssetFileListArchived::HolvarAssetFileListArchived(HolvarAssetAccessorArchived* archive, const CXString& folder)
    : m_archive(archive), m_prefix(folder)
{
    m_archive->AddRef();
    if (!m_prefix.IsEmpty() && !m_prefix.EndsWithSlash())
        m_prefix.AppendText("/");
    Refresh();
}

HolvarAssetFileListArchived::~HolvarAssetFileListArchived()
{
    m_archive->Release();
}

void HolvarAssetFileListArchived::Refresh()
{
    const CXString previous = m_current;
    for (;;) {
        CXString name;
        HolvarAssetAccessorArchived::Entry entry;
        if (!m_archive->FindEntryWithPrefix(m_prefix, m_index, name, entry)) {
            m_current.Clear();
            return;
        }
        const int32_t slash = name.FindChar('/', m_prefix.Length());
        if (slash >= 0)
            name = name.Left(slash);
        if (!previous.IsEmpty() && name.Equals(previous)) {
            ++m_index;
            continue;
        }
        m_current = name;
        return;
    }
}

bool HolvarAssetFileListArchived::Next()
{
    if (m_current.IsEmpty())
        return false;
    ++m_index;
    Refresh();
    return !m_current.IsEmpty();
}
