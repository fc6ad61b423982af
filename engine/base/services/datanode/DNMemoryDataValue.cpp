#include "datanode/DNMemoryDataValue.h"

#include "datanode/DNStdMetaData.h"

CXResult DNMemoryDataValue::SetData(const DNData& datum)
{
    m_datum = datum;
    return CXResultOK;
}

int32_t DNMemoryDataValue::GetKind()
{
    return m_datum.Kind();
}

DNData DNMemoryDataValue::GetData()
{
    return m_datum;
}

DNValueHandle DNMemoryDataValue::GetMetaData()
{
    return DNValueHandle::Adopt(new DNStdMetaData(DNStdMetaData::DataNodeTable(), this, 0));
}
