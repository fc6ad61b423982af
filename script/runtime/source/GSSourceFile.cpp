/*
 * Loads, converts and saves script text in a plain form ("gs") and a protected form ("gse"), which
 * is compressed and then XORed with a fixed key. One buffer holds the current form: m_isProtected
 * tells which, m_storedLength is its size in bytes, and m_textLength is the length of the text, or
 * 0 if not yet known. Loading a protected file does not unpack it; GetText, GetLength or a plain
 * save does that when needed. Saving needs an accessor, set by Load or SetAccessor.
 */
#include "source/GSSourceFile.h"

#include "files/HolvarAssetAccessor.h"
#include "compression/ZelLZSSCompress.h"
#include "streams/CXStream.h"

#include <algorithm>
#include <cstring>

namespace {

// The scramble key of protected sources. Changing it makes every protected
// file written before unreadable.
constexpr uint8_t kScrambleKey[32] = {0x5A, 0x1F, 0xC3, 0x77, 0x08, 0xE4, 0x9B, 0x2D, 0x61, 0xF0, 0x3C,
                                      0xA8, 0x14, 0xD6, 0x87, 0x4E, 0xB2, 0x29, 0x7D, 0xC5, 0x0A, 0x93,
                                      0x58, 0xEF, 0x36, 0x81, 0xCB, 0x12, 0x6F, 0xA4, 0xD9, 0x40};

// XOR undoes itself, so the same call scrambles and restores. The key position follows the byte's
// index, so the block must be passed whole, starting at its first byte.
void Scramble(std::vector<uint8_t>& block)
{
    for (size_t i = 0; i < block.size(); ++i)
        block[i] ^= kScrambleKey[i % 32];
}

bool FileExists(HolvarAssetAccessor* accessor, const CXString& path)
{
    return accessor && accessor->HasReadableFile(path);
}

} // namespace

GSSourceFile::GSSourceFile()
{
    Reset();
}

GSSourceFile::~GSSourceFile()
{
    Clear();
    SetAccessor(nullptr);
}

void GSSourceFile::SetAccessor(HolvarAssetAccessor* accessor)
{
    // The new reference is taken first, so passing the current accessor again cannot destroy it in
    // between.
    if (accessor)
        accessor->AddRef();
    if (m_accessor)
        m_accessor->Release();
    m_accessor = accessor;
}

void GSSourceFile::Clear()
{
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_storedLength = 0;
    m_textLength = 0;
    m_isProtected = false;
    m_sourcePath = CXString();
    m_outputPath = CXString();
    m_headerWord = 0;
}

void GSSourceFile::Reset()
{
    Clear();
    // New sources carry header word 1, where Clear leaves 0; loading a protected file replaces it
    // with the file's own value.
    m_headerWord = 1;
}

bool GSSourceFile::Load(HolvarAssetAccessor* accessor, const CXString& path)
{
    Reset();
    SetAccessor(accessor);
    m_sourcePath = path;
    if (path.HasPathExtension("gs") && FileExists(accessor, path))
        return LoadPlain();
    if (path.HasPathExtension("gse") && FileExists(accessor, path))
        return LoadProtected();
    return false;
}

bool GSSourceFile::LoadPlain()
{
    if (!m_accessor)
        return false;
    std::unique_ptr<CXStream> stream = m_accessor->OpenForReading(m_sourcePath, 0);
    if (!stream)
        return false;
    const uint64_t size = stream->GetSize();
    if (size > kMaxPlainLength)
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size && stream->ReadBytes(data.data(), size) != size)
        return false;
    // The buffer changes only after a complete read, so a failed load leaves it empty.
    m_buffer.swap(data);
    m_storedLength = m_textLength = uint32_t(size);
    m_isProtected = false;
    NormaliseLineEnds();
    return true;
}

bool GSSourceFile::LoadProtected()
{
    if (!m_accessor)
        return false;
    std::unique_ptr<CXStream> stream = m_accessor->OpenForReading(m_sourcePath, 0);
    if (!stream)
        return false;
    uint8_t header[kHeaderBytes];
    if (stream->ReadBytes(header, kHeaderBytes) != kHeaderBytes)
        return false;
    uint32_t headerWord, stored;
    std::memcpy(&headerWord, header + kOffsetHeaderWord, 4);
    std::memcpy(&stored, header + kOffsetStoredLength, 4);
    // Checked before the allocation, so a damaged length cannot ask for a huge block.
    if (stored < 1 || stored > kMaxStoredLength)
        return false;
    std::vector<uint8_t> data(stored);
    if (stream->ReadBytes(data.data(), stored) != stored)
        return false;
    m_buffer.swap(data);
    m_headerWord = headerWord;
    m_storedLength = stored;
    // The real length is inside the scrambled block, and 0 makes GetLength unpack it first.
    m_textLength = 0;
    m_isProtected = true;
    return true;
}

void GSSourceFile::SetText(const char* text, uint32_t length)
{
    m_buffer.assign(text, text + length);
    m_storedLength = m_textLength = length;
    m_isProtected = false;
    NormaliseLineEnds();
}

// Unpacks on first use and returns null if that fails. The text has no terminating zero, so use it
// with GetLength, and the pointer lasts only until the buffer changes.
const char* GSSourceFile::GetText()
{
    if (m_isProtected && Unprotect() != CXResultOK)
        return nullptr;
    return reinterpret_cast<const char*>(m_buffer.data());
}

uint32_t GSSourceFile::GetLength()
{
    // Text protected in memory still has its length on record and need not be unpacked for this.
    if (m_textLength == 0 && m_isProtected && Unprotect() != CXResultOK)
        return 0;
    return m_textLength;
}

// Replaces the text in the buffer with its protected form. OK does not mean that it happened, so
// callers must check m_isProtected.
CXResult GSSourceFile::Protect()
{
    if (m_isProtected)
        return CXResultOK;
    if (m_textLength == 0)
        m_textLength = m_storedLength;
    const uint32_t length = m_storedLength;
    // The engine's codec at level 9; length + 1 always fits its stored form.
    std::vector<uint8_t> block(4 + size_t(length) + 1);
    // The text length goes in front and is scrambled with the rest. A text of 1000 bytes that
    // packs to 400 is stored as 404.
    std::memcpy(block.data(), &length, 4);
    const size_t packed =
        LZSSCompressMemory(block.data() + 4, uint32_t(block.size() - 4), m_buffer.data(), length, 9);
    if (packed == 0 || packed + 4 > kMaxStoredLength)
        return CXResultOK; // nothing to protect (or too large): the text stays plain
    block.resize(packed + 4);
    Scramble(block);
    m_buffer.swap(block);
    m_storedLength = uint32_t(packed + 4);
    m_isProtected = true;
    return CXResultOK;
}

// Restores the text from a protected buffer. A recorded length of 0 fails and leaves the object as
// it was; a length over the limit or a failed unpacking clears it, paths included.
CXResult GSSourceFile::Unprotect()
{
    if (!m_isProtected)
        return CXResultOK;
    std::vector<uint8_t> block(m_buffer.begin(), m_buffer.begin() + m_storedLength);
    Scramble(block);
    uint32_t length = 0;
    if (block.size() >= 4)
        std::memcpy(&length, block.data(), 4);
    if (length == 0)
        return CXResultBadFormat;
    if (length > kMaxPlainLength) {
        Clear();
        return CXResultBadFormat;
    }
    std::vector<uint8_t> text(length);
    const size_t got = LZSSDecompressMemory(text.data(), length, block.data() + 4, uint32_t(block.size() - 4));
    // The unpacked size must match the recorded one exactly, or the block counts as damaged.
    if (got != length) {
        Clear();
        return CXResultBadFormat;
    }
    m_buffer.swap(text);
    m_storedLength = length;
    if (m_textLength == 0)
        m_textLength = length;
    m_isProtected = false;
    NormaliseLineEnds();
    return CXResultOK;
}

// The extension picks the form. The buffer itself is converted, so the object stays in the saved
// form afterwards.
CXResult GSSourceFile::Save(const CXString& path)
{
    m_outputPath = path;
    if (path.HasPathExtension("gse"))
        return SaveProtected();
    if (path.HasPathExtension("gs"))
        return SavePlain();
    return CXResultInvalidArgument;
}

CXResult GSSourceFile::WriteOut(const uint8_t* header, uint32_t headerLength)
{
    if (m_outputPath.IsEmpty() || !m_accessor)
        return CXResultInvalidArgument;
    // The accessor's stream writes beside the target and replaces it on
    // Close, so the old file stays until the new one is complete.
    std::unique_ptr<CXStream> stream = m_accessor->OpenForWriting(m_outputPath, HolvarStreamModeCreateWrite);
    if (!stream)
        return CXResultFailed;
    if (headerLength && stream->Write(header, headerLength) != headerLength)
        return CXResultOtherFailure;
    if (m_storedLength && stream->Write(m_buffer.data(), m_storedLength) != m_storedLength)
        return CXResultOtherFailure;
    if (stream->Close() != CXResultOK || stream->HasFailed())
        return CXResultOtherFailure;
    return CXResultOK;
}

CXResult GSSourceFile::SavePlain()
{
    const CXResult unprotected = Unprotect();
    if (unprotected != CXResultOK)
        return unprotected;
    return WriteOut(nullptr, 0);
}

CXResult GSSourceFile::SaveProtected()
{
    Protect();
    if (!m_isProtected)
        return CXResultInvalidArgument; // an empty text has no protected form
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header + kOffsetHeaderWord, &m_headerWord, 4);
    std::memcpy(header + kOffsetStoredLength, &m_storedLength, 4);
    return WriteOut(header, kHeaderBytes);
}

// Turns CR, LF and two-byte line ends into a single LF, in place. Both lengths must be set
// beforehand, because they are only reduced here.
void GSSourceFile::NormaliseLineEnds()
{
    if (m_isProtected)
        return;
    size_t out = 0;
    const size_t n = std::min<size_t>(m_storedLength, m_buffer.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = m_buffer[i];
        if (c == '\r' || c == '\n') {
            // The second character must differ from the first, so two LFs remain two lines: "a",
            // CR, LF, CR, LF, "b" shrinks from 6 bytes to 4 and keeps its empty line.
            if (i + 1 < n && (m_buffer[i + 1] == '\r' || m_buffer[i + 1] == '\n') && m_buffer[i + 1] != c)
                ++i; // a CR LF or LF CR pair counts once
            m_buffer[out++] = '\n';
        } else {
            m_buffer[out++] = c;
        }
    }
    const uint32_t removed = uint32_t(n - out);
    m_buffer.resize(out);
    m_storedLength -= removed;
    if (m_textLength >= removed)
        m_textLength -= removed;
}
