/*
 * Presents a static table of getters and setters as a folder. The constructor counts the table's
 * entries once, and that count bounds later access. Iterators made by Find and Begin come back
 * through ValueAt, KeyAt and SetValueAt, which look up the entry and call its function with the
 * subject node and the stored parameter. Values are computed at the time of the read.
 */
#include "datanode/DNStdMetaData.h"

#include "datanode/DNIterator.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNStdIndexedIterator.h"

#include <utility>

namespace {

const DNStdMetaDataEntry kDataNodeTable[] = {
    {"kind", &DNKindName, nullptr},
    {nullptr, nullptr, nullptr},
};

} // namespace

DNValueHandle DNKindName(DNValue* owner, int32_t)
{
    const int32_t kind = owner ? owner->GetKind() : DNKindEmpty;
    return DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromText(DNStdMetaData::KindName(kind))));
}

const char* DNStdMetaData::KindName(int32_t kind)
{
    // Indexed by the kind's code, so the order must follow the codes: kind 4 gives "string".
    static const char* const kNames[] = {"",    "folder",     "int",     "float",   "string",
                                         "raw", "compressed", "float[]", "boolean", "int[]"};
    if (kind >= DNKindFolder && kind <= DNKindInts)
        return kNames[kind];
    return "";
}

const DNStdMetaDataEntry* DNStdMetaData::DataNodeTable()
{
    return kDataNodeTable;
}

DNStdMetaData::DNStdMetaData(const DNStdMetaDataEntry* table, DNValue* owner, int32_t parameter)
    : m_table(table), m_owner(DNValueHandle::Share(owner)), m_parameter(parameter)
{
    // An empty name ends the table just as a null one does. A null table leaves the count at 0, so
    // Find and Begin give the end.
    if (m_table)
        while (m_table[m_count].name && m_table[m_count].name[0])
            ++m_count;
}

DNStdMetaData::~DNStdMetaData() = default;

DNValue* DNStdMetaData::Subject()
{
    // Without an owner the metadata describes itself, so its "kind" reads as "folder".
    return m_owner ? m_owner.Get() : this;
}

DNIteratorHandle DNStdMetaData::Find(const DNData& key)
{
    // The first match wins, so a later entry with the same name can't be reached by key.
    for (uint32_t i = 0; i < m_count; ++i)
        if (KeyAt(i)->GetData().Equals(key))
            return DNIteratorHandle::Adopt(new DNStdIndexedIterator(this, int32_t(i)));
    return DNIterator::EndIterator();
}

DNIteratorHandle DNStdMetaData::Begin()
{
    if (m_count == 0)
        return DNIterator::EndIterator();
    return DNIteratorHandle::Adopt(new DNStdIndexedIterator(this, 0));
}

uint32_t DNStdMetaData::Count()
{
    return m_count;
}

int32_t DNStdMetaData::GetKind()
{
    return DNKindFolder;
}

DNValueHandle DNStdMetaData::CreateData(const DNData& datum)
{
    return DNValueHandle::Adopt(new DNMemoryDataValue(datum));
}

DNValueHandle DNStdMetaData::ValueAt(uint32_t index)
{
    if (index < m_count && m_table[index].getter)
        return m_table[index].getter(Subject(), m_parameter);
    return DNValue::NullValue();
}

DNValueHandle DNStdMetaData::KeyAt(uint32_t index)
{
    if (index < m_count)
        return DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromText(m_table[index].name)));
    return DNValue::NullValue();
}

DNValueHandle DNStdMetaData::AuxiliaryAt(uint32_t)
{
    return DNValue::NullValue();
}

void DNStdMetaData::SetValueAt(uint32_t index, DNValueHandle value)
{
    // An entry without a setter, such as "kind", ignores the write silently.
    if (index < m_count && m_table[index].setter)
        m_table[index].setter(Subject(), m_parameter, std::move(value));
}

void DNStdMetaData::SetKeyAt(uint32_t, DNValueHandle) {}
