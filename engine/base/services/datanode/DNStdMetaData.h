#pragma once

#include "datanode/DNStdIndexedValue.h"

#include <cstdint>

// One named property of a node's metadata; either function may be absent.
struct DNStdMetaDataEntry
{
    using Getter = DNValueHandle (*)(DNValue* owner, int32_t parameter);
    using Setter = void (*)(DNValue* owner, int32_t parameter, DNValueHandle value);

    const char* name; // a table ends at the first entry without a name
    Getter getter;
    Setter setter;
};

// A node's metadata as an indexed folder over a static table of properties.
// It keeps its owner alive; every GetMetaData call makes a new one.
class DNStdMetaData : public DNStdIndexedValue
{
public:
    DNStdMetaData(const DNStdMetaDataEntry* table, DNValue* owner, int32_t parameter);
    ~DNStdMetaData() override;

    // Key data compared without conversion.
    DNIteratorHandle Find(const DNData& key) override;
    DNIteratorHandle Begin() override;
    uint32_t Count() override;
    int32_t GetKind() override;
    DNValueHandle CreateData(const DNData& datum) override;

    DNValueHandle ValueAt(uint32_t index) override;
    DNValueHandle KeyAt(uint32_t index) override;
    DNValueHandle AuxiliaryAt(uint32_t index) override;
    void SetValueAt(uint32_t index, DNValueHandle value) override;
    void SetKeyAt(uint32_t index, DNValueHandle key) override;

    // The table of data nodes: "kind", read only.
    static const DNStdMetaDataEntry* DataNodeTable();
    // The text of a kind: "folder", "int", ... "int[]" for kinds 1 to 9, else "".
    static const char* KindName(int32_t kind);

private:
    DNValue* Subject();

    const DNStdMetaDataEntry* m_table;
    DNValueHandle m_owner;
    uint32_t m_count = 0;
    int32_t m_parameter;
};

// The "kind" getter: a new data node holding the owner's kind text.
DNValueHandle DNKindName(DNValue* owner, int32_t parameter);
