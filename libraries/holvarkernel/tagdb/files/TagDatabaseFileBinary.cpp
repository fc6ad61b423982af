// The binary form of a configuration container ("BCS$"): reader entry and writer.

#include "files/TagDatabaseFile.h"

#include "streams/CXStream.h"
#include "files/TDBBinaryFile.h"
#include "containers/TDBContainerTag.h"
#include "files/TDBLog.h"
#include "containers/TagContainer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

void PatchWord(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

uint8_t TypeOfKind(uint32_t kind)
{
    switch (kind) {
    case BCSKindSoup:
        return 0;
    case BCSKindRaw:
        return 4;
    case BCSKindFloat:
        return 2;
    case BCSKindText:
    case BCSKindChars:
        return 3;
    case BCSKindInt:
        return 1;
    case BCSKindKUID:
        return 13;
    default:
        return 5;
    }
}

void WriteChildren(std::vector<uint8_t>& out, BCSChunk* container, uint32_t depth);

void WriteRecord(std::vector<uint8_t>& out, const Zel::PString& name, BCSChunk* chunk, uint32_t depth)
{
    const uint32_t length = name.Length();
    // The record's name length is one byte, terminator included, and a record
    // without a name would make the whole body unreadable: such children are
    // left out, the rest of the container is still written.
    if (length == 0) {
        TDBLog::Error("TagDatabaseFile::WriteRecord> a tag without a name cannot be stored in binary form; left out");
        return;
    }
    if (length + 1 > 255) {
        TDBLog::Error("TagDatabaseFile::WriteRecord> tag name of %u bytes is too long for the binary form; "
                      "left out: '%.64s...'",
                      length, name.Text());
        return;
    }
    const uint32_t kind = chunk->GetKind();
    if (kind == BCSKindSoup && depth + 1 > TDBBinaryFile::kMaxDepth) {
        TDBLog::Error("TagDatabaseFile::WriteRecord> containers nested deeper than %u left out",
                      TDBBinaryFile::kMaxDepth);
        return;
    }
    const uint8_t* data = kind == BCSKindSoup || kind == BCSKindNull ? nullptr : chunk->GetData();
    const uint64_t size = data ? chunk->GetDataSize() : 0;
    // Size, name length, name and NUL, type, then the value bytes.
    const size_t start = out.size();
    const size_t header = 4 + 1 + length + 1 + 1;
    if (out.capacity() < start + header + size)
        out.reserve(std::max(out.capacity() * 2, start + header + size));
    out.resize(start + header + size);
    uint8_t* p = out.data() + start + 4;
    *p++ = uint8_t(length + 1);
    std::memcpy(p, name.Text(), length);
    p += length;
    *p++ = 0;
    *p++ = TypeOfKind(kind);
    if (size > 0)
        std::memcpy(p, data, size);
    if (kind == BCSKindSoup)
        WriteChildren(out, chunk, depth + 1);
    PatchWord(out, start, uint32_t(out.size() - start - 4));
}

void WriteChildren(std::vector<uint8_t>& out, BCSChunk* container, uint32_t depth)
{
    // In-memory containers are walked in place; others list their children.
    if (auto* tag = dynamic_cast<TDBContainerTag*>(container)) {
        for (uint32_t i = 0; i < tag->GetCount(); ++i)
            WriteRecord(out, tag->NameAt(i), tag->ChunkAt(i), depth);
        return;
    }
    std::vector<Zel::PString> names;
    std::vector<BCSChunkPtr> chunks;
    container->GetChildren(&names, &chunks);
    for (size_t i = 0; i < chunks.size(); ++i)
        WriteRecord(out, names[i], chunks[i].Get(), depth);
}

} // namespace

bool TagDatabaseFile::ReadBinary(TagContainer& handle, CXStream& stream)
{
    TDBBinaryFilePtr file = TDBBinaryFilePtr::Adopt(new TDBBinaryFile());
    const bool read = file->Read(stream);
    BCSChunkPtr root = read ? file->GetRoot() : nullptr;
    if (root && !root->IsNullChunk())
        handle = TagContainer(std::move(root));
    else
        handle.Reset();
    return read;
}

void TagDatabaseFile::WriteBinaryToBuffer(const TagContainer& handle, std::vector<uint8_t>& bytes)
{
    // Magic, version 1, a reserved word and the body length, patched at the end.
    bytes.assign(TDBBinaryFile::kHeaderSize, 0);
    std::memcpy(bytes.data() + TDBBinaryFile::kMagicOffset, "BCS$", 4);
    PatchWord(bytes, TDBBinaryFile::kVersionOffset, 1);
    if (BCSChunk* root = handle.GetChunk())
        WriteChildren(bytes, root, 0);
    PatchWord(bytes, TDBBinaryFile::kBodyLengthOffset, uint32_t(bytes.size() - TDBBinaryFile::kHeaderSize));
}

void TagDatabaseFile::WriteBinary(const TagContainer& handle, CXStream& stream)
{
    // The sizes are patched in memory, so any stream takes the file in one write.
    std::vector<uint8_t> bytes;
    WriteBinaryToBuffer(handle, bytes);
    // Readers refuse bodies of 2 GB and more: such a file is not written at all.
    if (bytes.size() - TDBBinaryFile::kHeaderSize > uint64_t(INT32_MAX)) {
        TDBLog::Error("TagDatabaseFile::WriteBinary> a body of %llu bytes is too large for the binary form",
                      static_cast<unsigned long long>(bytes.size() - TDBBinaryFile::kHeaderSize));
        stream.SetError(CXResultLimitExceeded);
        return;
    }
    stream.Write(bytes.data(), bytes.size());
}
