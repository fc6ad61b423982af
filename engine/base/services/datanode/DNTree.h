#pragma once

#include "memory/CXAutoReference.h"
#include "tasks/CXMessageTarget.h"
#include "text/CXString.h"
#include "memory/DynamicReferenceCount.h"
#include "datanode/DNIterator.h"

#include <cstdint>
#include <vector>

// The process-wide tree object that every node names as its tree. It keeps a
// table of {text, 64-bit word} records that nothing fills in this system.
class DNTree : public DynamicReferenceCount, public CXMessageTarget
{
public:
    struct Record
    {
        CXString text;
        uint64_t word = 0;
    };

    DNTree();
    ~DNTree() override;

    // The null value.
    virtual DNValueHandle GetRoot();

    const std::vector<Record>& Records() const { return m_records; }

    // A new reference to the process-wide tree, made on the first call.
    static CXAutoReference<DNTree> Get();

private:
    std::vector<Record> m_records;
};
