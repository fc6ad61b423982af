#pragma once

#include "memory/CXAutoReference.h"
#include "tasks/CXMessageTarget.h"
#include "streams/CXResult.h"
#include "text/CXString.h"
#include "memory/DynamicReferenceCount.h"
#include "datanode/DNData.h"
#include "datanode/DNIterator.h"

class DNIteratorRegistry;
class DNTree;

// A node of a data-node tree: a folder of ordered entries {key, value} or a
// data node holding one DNData. Keys are data nodes too. This base answers
// every operation with its neutral result (no entries, kind 0, the empty
// datum, -2 for SetData); the in-memory classes override what they support.
//
// A tree is changed by one thread at a time; change messages are delivered
// on that thread to the node's listeners.
class DNValue : public DynamicReferenceCount, public CXMessageTarget
{
public:
    // Inline: readers make and free millions of nodes, nearly all without
    // iterators. Registered iterators hold references, so none can be left
    // here; a registry is only ever freed empty.
    DNValue() = default;
    ~DNValue() override
    {
        if (m_registry)
            DeleteRegistry();
    }

    virtual DNIteratorHandle Find(const DNData& key);
    virtual DNIteratorHandle Append();
    virtual DNIteratorHandle Remove(DNIteratorHandle iterator);
    virtual DNIteratorHandle Begin();
    // Walks from Begin by default.
    virtual uint32_t Count();
    // Begin, then Next index times; the end as soon as the walk reaches it.
    virtual DNIteratorHandle At(uint32_t index);
    // Find; when not found, Append with the key set from the datum.
    virtual DNIteratorHandle FindOrAppend(const DNData& key);
    // The first entry whose value is that very node.
    virtual DNIteratorHandle FindValue(const DNValueHandle& value);
    virtual CXResult SetData(const DNData& datum);
    virtual int32_t GetKind();
    virtual DNData GetData();
    // No behaviour: -2 and 0.
    virtual CXResult ReservedQuery(int64_t& value);
    // Nodes made by this one for its entries; the null value when it makes none.
    virtual DNValueHandle CreateData(const DNData& datum);
    virtual DNValueHandle CreateFolder();
    // A new in-memory data node holding the datum.
    virtual DNValueHandle CreateKey(const DNData& datum);
    virtual DNValueHandle GetMetaData();
    // The process-wide tree object.
    virtual CXAutoReference<DNTree> GetTree();
    virtual CXString ReservedText();
    virtual DNValueHandle ReservedValue();
    // "DNValue{}".
    CXString DebugText() const override;

    // Stores CreateData(value) under the key (found or appended).
    void SetChild(const DNData& key, const DNData& value);
    void SetChildValue(const DNData& key, DNValueHandle value);

    // Typed reads of GetData, converted to the kind asked for; any refused
    // conversion gives the default.
    bool GetBool(bool defaultValue);
    int32_t GetInt(int32_t defaultValue);
    int64_t GetInt64(int64_t defaultValue);
    float GetFloat(float defaultValue);
    CXString GetString(const CXString& defaultValue);
    CXString GetString() { return GetString(CXString()); }

    // One debug line per entry of this node and every folder below it.
    void DumpToLog(const char* prefix);

    // A new reference to the shared null value.
    static DNValueHandle NullValue();

protected:
    // Whether any iterator is registered with this node (read on the tree's thread).
    bool HasIterators() const { return m_registry != nullptr; }

private:
    friend class DNIterator;

    void DeleteRegistry();

    // The iterators registered with this node; made by the first of them.
    DNIteratorRegistry* m_registry = nullptr;
};
