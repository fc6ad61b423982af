#pragma once

#include "text/ZelPString.h"
#include "sync/ZelReferenceCount.h"
#include "containers/BCSRawDataCore.h"
#include "containers/BCSRef.h"

#include <cstdint>
#include <vector>

// Value kinds of a chunk; any other number is a caller's kind that the
// containers carry without interpreting.
enum : uint32_t
{
    BCSKindNull = 0,
    BCSKindSoup = 1,
    BCSKindRaw = 2,
    BCSKindFloat = 3,
    BCSKindText = 4,
    BCSKindChars = 5,
    BCSKindInt = 6,
    BCSKindKUID = 7,
};

class BCSChunk;
class TDBBinaryFile;
using BCSChunkPtr = BCSRef<BCSChunk>;

// One child as it lies in its container, given to a visitor: reading it makes
// no chunk and counts no name. It is valid during the Visit call that gives it,
// and only while nothing changes the container.
struct BCSChildView
{
    // The name where it lies (NUL after it), and the container's interned
    // handle of it; a record of a loaded file has none (name is null).
    const char* nameText;
    uint32_t nameLength;
    const Zel::PString* name;
    uint32_t kind;
    // A value's bytes where they lie (null and 0 for containers and nulls).
    const uint8_t* data;
    uint64_t size;
    // The child's chunk where one exists; null for a record of a loaded file,
    // which is then named by the file and the record's first byte.
    BCSChunk* chunk;
    TDBBinaryFile* file;
    const uint8_t* record;

    // The view of a child that has its chunk and interned name.
    static BCSChildView OfChunk(const Zel::PString& name, BCSChunk* chunk);
};

class BCSChildVisitor
{
public:
    // False ends the visit.
    virtual bool Visit(const BCSChildView& child) = 0;

protected:
    ~BCSChildVisitor() = default;
};

// One node of a configuration container tree: a container with named children
// or a value with a kind and data bytes. The base class is a node with neither,
// which is also what the shared null chunk is: lookups that find nothing
// return it, never a null pointer.
//
// Handles passed by value carry a reference that the callee releases; out
// handles replace (and release) the caller's previous chunk.
class BCSChunk : public Zel::ReferenceCount
{
public:
    BCSChunk() = default;
    ~BCSChunk() override = default;

    // The process-wide null chunk (no reference added; it is never destroyed).
    static BCSChunk* GetNullChunk();
    // A handle to it, with a reference of its own.
    static BCSChunkPtr NullChunk() { return BCSChunkPtr::Share(GetNullChunk()); }
    bool IsNullChunk() const { return this == GetNullChunk(); }

    // "null", "Soup", "raw", "float", "text", "chars", "int", "KUID", else "user type".
    static const char* KindName(uint32_t kind);

    virtual BCSChunkPtr FindChild(const Zel::PString& name);
    virtual BCSChunkPtr FindChildForWrite(const Zel::PString& name);
    virtual uint64_t GetChildCount();
    virtual bool GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk);
    // The name GetChildAt gives, without making the child.
    virtual Zel::PString GetChildName(uint64_t index);
    virtual void GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks);
    // Every child in the order of GetChildren, as it lies; false when the
    // visitor ended the visit.
    virtual bool VisitChildren(BCSChildVisitor& visitor);
    virtual void SortChildren();
    virtual void SwapChildren(BCSChunkPtr a, BCSChunkPtr b);
    virtual void AddChild(const Zel::PString& name, BCSChunkPtr chunk);
    virtual void RemoveChild(BCSChunkPtr chunk);
    virtual void RemoveChild(const Zel::PString& name);
    virtual BCSChunkPtr CreateChunk(uint32_t kind, BCSRawDataPtr data);
    virtual const uint8_t* GetData();
    virtual uint64_t GetDataSize();
    virtual uint32_t GetKind();
    virtual void SetData(uint32_t kind, BCSRawDataPtr data);

    // Makes destination a deep copy of source: containers of its own, value
    // bytes shared with the source.
    static void CopyTreeFrom(BCSChunk* destination, const BCSChunkPtr& source);
};
