#pragma once

#include "containers/BCSChunk.h"
#include "files/TDBBinaryFile.h"

#include <cstddef>

// A value inside a loaded binary file: a view of its payload (or of a copy of
// it, for texts that needed a terminator or a code-page conversion). The
// payload address identifies the record when the value is removed.
class TDBDataChunk : public BCSChunk
{
public:
    TDBDataChunk(TDBBinaryFilePtr file, uint32_t kind, const TDBBinaryFile::Record& record, const uint8_t* data,
                 uint64_t length);
    // A value held in a copy of its own.
    TDBDataChunk(TDBBinaryFilePtr file, uint32_t kind, const TDBBinaryFile::Record& record, BCSRawDataPtr copy);

    // A walk over a loaded tree makes one chunk per record it visits: they
    // come from a pool of slots rather than the general heap.
    static void* operator new(size_t size);
    static void operator delete(void* object, size_t size);

    const uint8_t* GetData() override;
    uint64_t GetDataSize() override;
    uint32_t GetKind() override;
    // A loaded value is replaced by removing and adding a tag, never in place.
    void SetData(uint32_t kind, BCSRawDataPtr data) override;

    const TDBBinaryFilePtr& GetFile() const { return m_file; }
    const uint8_t* GetPayload() const { return m_payload; }
    // The record the value was made from (its name is not kept).
    TDBBinaryFile::Record GetRecord() const
    {
        return TDBBinaryFile::Record{nullptr, 0, m_type, m_payload, m_payloadLength};
    }

private:
    TDBBinaryFilePtr m_file;
    BCSRawDataPtr m_copy;
    const uint8_t* m_data;
    uint64_t m_length;
    uint32_t m_kind;
    const uint8_t* m_payload;
    uint32_t m_payloadLength;
    uint8_t m_type;
};
