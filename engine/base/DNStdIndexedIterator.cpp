/*
 * Walks an indexed folder by position, passing each read and write on to the folder at the current
 * index. An iterator is either on an item, with a folder and an index of 0 or more, or at the end,
 * with a null folder and -1. Stepping off either side leads to the end, and no step leads back.
 */
#include "engine/base/DNStdIndexedIterator.h"

#include "engine/base/DNStdIndexedValue.h"

#include <utility>

DNStdIndexedIterator::DNStdIndexedIterator(DNStdIndexedValue* folder, int32_t index)
{
    // If a test fails, the members keep their defaults of null and -1, which is the end state.
    if (folder && index >= 0 && uint32_t(index) < folder->Count()) {
        m_folder = folder;
        m_index = index;
        SetContainer(folder);
    }
}

DNStdIndexedIterator::~DNStdIndexedIterator() = default;

void DNStdIndexedIterator::GoToEnd()
{
    m_folder = nullptr;
    m_index = -1;
    SetContainer(nullptr);
}

DNValueHandle DNStdIndexedIterator::GetValue()
{
    return m_folder ? m_folder->ValueAt(uint32_t(m_index)) : DNValue::NullValue();
}

void DNStdIndexedIterator::SetValue(DNValueHandle value)
{
    if (m_folder)
        m_folder->SetValueAt(uint32_t(m_index), std::move(value));
}

DNValueHandle DNStdIndexedIterator::GetKey()
{
    return m_folder ? m_folder->KeyAt(uint32_t(m_index)) : DNValue::NullValue();
}

void DNStdIndexedIterator::SetKey(DNValueHandle key)
{
    if (m_folder)
        m_folder->SetKeyAt(uint32_t(m_index), std::move(key));
}

DNValueHandle DNStdIndexedIterator::GetAuxiliary()
{
    return m_folder ? m_folder->AuxiliaryAt(uint32_t(m_index)) : DNValue::NullValue();
}

void DNStdIndexedIterator::Next()
{
    if (!m_folder)
        return;
    // Count is read afresh on each step, so a folder that has shrunk below the index also ends the
    // walk. With 3 items, index 2 gives 3 >= 3 and ends.
    if (uint64_t(m_index) + 1 >= m_folder->Count())
        GoToEnd();
    else
        ++m_index;
}

void DNStdIndexedIterator::Previous()
{
    if (!m_folder)
        return;
    // Stepping back from the first item gives the end; it does not stay on item 0.
    if (m_index == 0)
        GoToEnd();
    else
        --m_index;
}

DNIteratorHandle DNStdIndexedIterator::Clone()
{
    if (!m_folder)
        return DNIterator::EndIterator();
    return DNIteratorHandle::Adopt(new DNStdIndexedIterator(m_folder, m_index));
}

bool DNStdIndexedIterator::Equals(DNIterator& other)
{
    auto* indexed = dynamic_cast<DNStdIndexedIterator*>(&other);
    // Two ends compare equal, as both hold -1; an iterator of another class gives false.
    return indexed && indexed->m_index == m_index;
}
