/*
 * Gives indexed folders their iterator. The constructor decides whether the position exists, and
 * from then on a null folder stands for the end: reads answer with the null value and writes are
 * dropped.
 */
#include "datanode/DNStdIndexedIterator.h"

#include "datanode/DNStdIndexedValue.h"

#include <utility>

// With a count of 3, index 2 keeps the folder, while 3 and -1 pass null to the base.
DNStdIndexedIterator::DNStdIndexedIterator(DNStdIndexedValue* folder, int32_t index)
    : DNIndexIterator(folder && index >= 0 && uint32_t(index) < folder->Count() ? folder : nullptr, index)
{
}

DNStdIndexedIterator::~DNStdIndexedIterator() = default;

uint64_t DNStdIndexedIterator::CountOf(DNStdIndexedValue& folder)
{
    return folder.Count();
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
