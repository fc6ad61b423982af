#pragma once

#include "memory/CXNonCopyable.h"
#include "containers/BCSChunk.h"
#include "files/TDBBinaryFile.h"

#include <cstddef>

// A container inside a loaded binary file: its records in file order (those
// the overlay hides left out), then the children added to it, in order.
// Lookups walk the records comparing name bytes; values are never copied,
// except texts that need a terminator or a code-page conversion.
class TDBBinarySoup : public BCSChunk
{
public:
    TDBBinarySoup(TDBBinaryFilePtr file, const uint8_t* records, uint64_t length);

    // A walk over a loaded tree makes one chunk per container it visits: they
    // come from a pool of slots rather than the general heap.
    static void* operator new(size_t size);
    static void operator delete(void* object, size_t size);

    BCSChunkPtr FindChild(const Zel::PString& name) override;
    BCSChunkPtr FindChildForWrite(const Zel::PString& name) override;
    uint64_t GetChildCount() override;
    bool GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk) override;
    Zel::PString GetChildName(uint64_t index) override;
    void GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks) override;
    bool VisitChildren(BCSChildVisitor& visitor) override;
    void SortChildren() override;
    void SwapChildren(BCSChunkPtr a, BCSChunkPtr b) override;
    void AddChild(const Zel::PString& name, BCSChunkPtr chunk) override;
    void RemoveChild(BCSChunkPtr chunk) override;
    void RemoveChild(const Zel::PString& name) override;
    BCSChunkPtr CreateChunk(uint32_t kind, BCSRawDataPtr data) override;
    uint32_t GetKind() override;

    const TDBBinaryFilePtr& GetFile() const { return m_file; }
    const uint8_t* GetRecords() const { return m_records; }
    uint64_t GetLength() const { return m_length; }

    // The record a chunk of that file was made from; false for any other chunk.
    static bool RecordOf(BCSChunk* chunk, const TDBBinaryFile* file, TDBBinaryFile::Record& record);

    // Visits of a container's records without a chunk for it: the children of
    // the container whose records start at records, and of the container
    // record that starts at record (a view's file and record).
    static bool VisitRecords(TDBBinaryFile* file, const uint8_t* records, uint64_t length, BCSChildVisitor& visitor);
    static bool VisitRecordChildren(TDBBinaryFile* file, const uint8_t* record, BCSChildVisitor& visitor);
    // The chunk a look-up would give for the record that starts at record.
    static BCSChunkPtr ChunkOfRecord(TDBBinaryFile* file, const uint8_t* record);

private:
    // A record's value where it lies; false for a text that needs a copy.
    struct Value
    {
        uint32_t kind;
        const uint8_t* data;
        uint64_t size;
    };
    static bool ValueOf(const TDBBinaryFile& file, const TDBBinaryFile::Record& record, Value& value);
    static BCSChunkPtr MakeChunkOf(TDBBinaryFile* file, const TDBBinaryFile::Record& record);
    BCSChunkPtr MakeChunk(const TDBBinaryFile::Record& record) { return MakeChunkOf(m_file.Get(), record); }
    static bool IsVisibleIn(const TDBBinaryFile& file, const TDBBinaryFile::Record& record, const uint8_t* parent)
    {
        return record.nameLength > 1 && !file.IsHidden(record.payload, parent);
    }
    // An added child as a chunk (made anew for a record of this file).
    BCSChunkPtr ChunkOf(const TDBBinaryFile::AddedChild& child);
    bool Holds(const TDBBinaryFile::AddedChild& child, BCSChunk* chunk) const;
    // A record with an empty name is no child at all, in every view (count,
    // index, list, look-up), so that they all agree on a loaded file.
    bool IsVisible(const TDBBinaryFile::Record& record) const { return IsVisibleIn(*m_file, record, m_records); }
    uint64_t CountVisible();
    // The child at index: an added child, or null with its record (a name
    // length of 0 when there is no such child).
    const TDBBinaryFile::AddedChild* Locate(uint64_t index, TDBBinaryFile::Record& record);

    TDBBinaryFilePtr m_file;
    const uint8_t* m_records;
    uint64_t m_length;

    // Counts and the position of the last GetChildAt, valid for one overlay generation.
    uint64_t m_cacheGeneration = ~uint64_t(0);
    int64_t m_visibleCount = -1;
    uint64_t m_lastIndex = ~uint64_t(0);
    const uint8_t* m_lastCursor = nullptr;
    uint64_t m_lastLeft = 0;
};
