#include "index/AssetIndexTextTable.h"

#include "text/CXSharedBuffer.h"

AssetIndexTextTable& AssetIndexTextTable::Global()
{
    // Lives until exit: records freed by late destructors still release
    // texts the table handed out.
    static AssetIndexTextTable* table = new AssetIndexTextTable();
    return *table;
}

CXString AssetIndexTextTable::Intern(const char* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return CXString();
    const std::string_view key(bytes, size_t(n));
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_texts.find(key);
    if (found == m_texts.end())
        found = m_texts.insert(CXString(bytes, n)).first;
    return *found;
}

uint64_t AssetIndexTextTable::Purge()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        // One reference: the table's own. No copy can appear meanwhile, since
        // copies are only made from the table under its lock.
        if (it->Buffer() && it->Buffer()->ReferenceCount() <= 1)
            it = m_texts.erase(it);
        else
            ++it;
    }
    return m_texts.size();
}

uint64_t AssetIndexTextTable::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_texts.size();
}
