#pragma once

#include "datanode/DNIterator.h"

#include <cstdint>

// The index-based part of the iterators on folders addressed by index: the
// folder (a plain pointer to the base's container) and the index, no folder
// and -1 at the end. Stepping off either end goes to the end. Self has a
// public constructor (FolderType*, int32_t) and a static
// uint64_t CountOf(FolderType&) giving the folder's entry count.
template <typename Self, typename FolderType>
class DNIndexIterator : public DNIterator
{
public:
    void Next() override
    {
        if (!m_folder)
            return;
        if (uint64_t(m_index) + 1 >= Self::CountOf(*m_folder))
            GoToEnd();
        else
            ++m_index;
    }

    void Previous() override
    {
        if (!m_folder)
            return;
        if (m_index == 0)
            GoToEnd();
        else
            --m_index;
    }

    DNIteratorHandle Clone() override
    {
        if (!m_folder)
            return DNIterator::EndIterator();
        return DNIteratorHandle::Adopt(new Self(m_folder, m_index));
    }

    // The two indexes are equal.
    bool Equals(DNIterator& other) override
    {
        auto* same = dynamic_cast<Self*>(&other);
        return same && same->Index() == m_index;
    }

    FolderType* Folder() const { return m_folder; }
    int32_t Index() const { return m_index; }

protected:
    // Null (at the end) unless the folder is set and the index not negative.
    DNIndexIterator(FolderType* folder, int32_t index)
    {
        if (folder && index >= 0) {
            m_folder = folder;
            m_index = index;
            SetContainer(folder);
        }
    }

    void GoToEnd()
    {
        m_folder = nullptr;
        m_index = -1;
        SetContainer(nullptr);
    }

    FolderType* m_folder = nullptr;
    int32_t m_index = -1;
};
