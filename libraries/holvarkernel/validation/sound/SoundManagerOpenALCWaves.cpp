/*
 * Reads PCM wave files in two ways: whole into memory slots, or as open streams whose sample data
 * is fetched piece by piece. LoadWave copies the file and has ReadWaveFile check it strictly
 * before a slot is filled. Open has ParseHeader note where the data lies, after which SeekData and
 * ReadData work on the stream itself and the Query methods answer from the noted header. Both
 * tables get their fixed size on first use, hand out the lowest free index and share one mutex.
 * Parsing runs before that mutex is taken.
 */
#include "sound/SoundManagerOpenALCWaves.h"

#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {

// Builds the value byte by byte in little-endian order, so neither the alignment of the pointer
// nor the byte order of the machine matters: bytes 0x22 0x56 give 0x5622.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Applied by ReadWaveFile only; ParseHeader takes the rate as it stands.
constexpr uint32_t kMaxSampleRate = 384000;

} // namespace

// Works on a local WaveData and moves it to the output only on success, so a refused file leaves
// the caller's object unchanged. The format chunk has to come before the data chunk, and reading
// stops at the first data chunk.
int32_t ReadWaveFile(const uint8_t* bytes, uint64_t length, WaveData& out)
{
    if (length > kMaxWaveFileBytes)
        return kWaveTooLarge;
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kWaveRefused;
    WaveData wave;
    bool haveFormat = false;
    uint64_t at = 12;
    while (true) {
        // The offset never exceeds the length, so this subtraction cannot wrap. Running out of
        // chunks is a truncated file if a format was seen, and a refused one if not.
        if (length - at < 8)
            return haveFormat ? kWaveTruncated : kWaveRefused;
        const uint8_t* id = bytes + at;
        const uint64_t size = U32(bytes + at + 4);
        at += 8;
        // Compared against what is left instead of adding size to the offset, which keeps each
        // body read below inside the buffer.
        if (size > length - at)
            return kWaveTruncated;
        const uint8_t* body = bytes + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16)
                return kWaveRefused;
            uint16_t format = U16(body);
            if (format == kFormatExtensible) {
                // The sub-format GUID begins with the plain format number.
                if (size < 40 || U16(body + 16) < 22)
                    return kWaveRefused;
                format = U16(body + 24);
            }
            wave.channels = U16(body + 2);
            wave.sampleRate = U32(body + 4);
            wave.blockAlign = U16(body + 12);
            wave.bitsPerSample = U16(body + 14);
            // The block size must agree with the other fields: 2 channels of 16 bits need 2 * 16 /
            // 8 = 4. As channels and bits are limited to nonzero values, an accepted block size is
            // never zero, which the remainder taken for the data chunk relies on.
            if (format != kFormatPCM || (wave.channels != 1 && wave.channels != 2) ||
                (wave.bitsPerSample != 8 && wave.bitsPerSample != 16) || wave.sampleRate == 0 ||
                wave.sampleRate > kMaxSampleRate || wave.blockAlign != wave.channels * wave.bitsPerSample / 8)
                return kWaveRefused;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat)
                return kWaveRefused;
            // Drops an incomplete last block: 10 bytes with a block size of 4 keep 8. An empty
            // data chunk is accepted and gives no samples.
            const uint64_t whole = size - size % wave.blockAlign;
            wave.samples.assign(body, body + whole);
            out = std::move(wave);
            return kWaveOk;
        }
        at += size;
        // Chunks start on even offsets, so an odd-sized body is followed by one pad byte. For a
        // chunk before the data, a missing pad byte means that the file is cut short.
        if (size % 2 != 0) {
            if (at == length)
                return kWaveTruncated;
            ++at;
        }
    }
}

// The slot is -1 unless the result is kWaveOk. The stream is read from its beginning, wherever it
// stood before.
int32_t SoundManagerOpenALCWaves::LoadWave(CXStream& stream, int32_t& slot)
{
    slot = -1;
    const uint64_t size = stream.GetSize();
    // Tested before the buffer is allocated, so an oversized stream never leads to an allocation
    // of that size.
    if (size > kMaxWaveFileBytes) {
        VoskLog::LogToCurrent(
            3, CXString::Format("SoundManagerOpenALCWaves::LoadWave> a wave file of %llu bytes is too large",
                                (unsigned long long)size)
                   .Text());
        return kWaveTooLarge;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.Seek(0, 0);
    if (size != 0 && stream.ReadBytes(bytes.data(), size) != size)
        return kWaveTruncated;
    auto wave = std::make_unique<WaveData>();
    const int32_t result = ReadWaveFile(bytes.data(), bytes.size(), *wave);
    if (result != kWaveOk)
        return result;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The table is sized on the first successful load, so the accessors below must cope with an
    // empty one; they do so by comparing against its size.
    if (m_slots.empty())
        m_slots.resize(kSlotCount);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!m_slots[size_t(i)]) {
            m_slots[size_t(i)] = std::move(wave);
            slot = i;
            return kWaveOk;
        }
    }
    VoskLog::LogToCurrent(3, "SoundManagerOpenALCWaves::LoadWave> every wave slot is in use");
    return kWaveTableFull;
}

// An index out of range or a slot already empty is ignored. A freed slot can be given out again by
// the next LoadWave.
void SoundManagerOpenALCWaves::FreeWave(int32_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= 0 && size_t(slot) < m_slots.size())
        m_slots[size_t(slot)].reset();
}

// The lock covers only the table access. The pointer returned stays owned by the slot and is valid
// until FreeWave is called for it, so callers have to keep the two apart.
const WaveData* SoundManagerOpenALCWaves::GetWave(int32_t slot) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot >= 0 && size_t(slot) < m_slots.size() ? m_slots[size_t(slot)].get() : nullptr;
}

int32_t SoundManagerOpenALCWaves::GetLoadedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t count = 0;
    for (const auto& wave : m_slots)
        count += wave ? 1 : 0;
    return count;
}

namespace wavestream {

// Ignores case, so "DATA" matches "data" here, whereas ReadWaveFile wants the exact bytes.
bool SameId(const uint8_t* id, const char* name)
{
    return strncasecmp(reinterpret_cast<const char*>(id), name, 4) == 0;
}

// Moves n bytes on, failing (and not moving) past the end of the stream.
bool Skip(CXStream& stream, uint64_t n)
{
    const int64_t at = stream.GetPosition();
    const uint64_t size = stream.GetSize();
    // Subtracting the position from the size avoids the overflow that adding a large n to the
    // position could bring.
    if (at < 0 || uint64_t(at) > size || n > size - uint64_t(at))
        return false;
    stream.Seek(int64_t(n), 1);
    return true;
}

} // namespace wavestream

// Reads from the stream's current position, which has to be the start of the RIFF header. Chunks
// may come in any order, as the walk goes on to the end of the stream and judges the record only
// there. A later format or data chunk replaces what an earlier one set.
int32_t SoundManagerOpenALCWaves::ParseHeader(CXStream* stream, WaveStreamRecord* record)
{
    if (!stream || !record)
        return kWaveNoArgument;
    *record = WaveStreamRecord();
    record->stream = stream;
    uint8_t head[12];
    if (stream->ReadBytes(head, 12) != 12 || !wavestream::SameId(head, "RIFF") ||
        !wavestream::SameId(head + 8, "WAVE"))
        return kWaveNotWave;
    while (true) {
        uint8_t chunk[8];
        // Failing to read another chunk header is the normal way out, so the stream's error is
        // cleared. Success needs nonempty data and a recognised format; other tags leave kind at 0
        // and end as kWaveNotWave.
        if (stream->ReadBytes(chunk, 8) != 8) {
            stream->ClearError();
            return record->dataSize != 0 && record->dataOffset != 0 && (record->kind == 1 || record->kind == 2)
                       ? kWaveOk
                       : kWaveNotWave;
        }
        const uint32_t size = U32(chunk + 4);
        if (wavestream::SameId(chunk, "fmt ")) {
            // A larger format chunk is skipped unread, so it leaves the record without a kind.
            if (size <= 40) {
                // Fields a short chunk does not supply read as 0.
                uint8_t body[40] = {};
                if (stream->ReadBytes(body, size) != size)
                    return kWaveNotWave;
                const uint16_t tag = U16(body);
                if (tag == kFormatPCM || tag == kFormatExtensible) {
                    record->kind = tag == kFormatPCM ? 1 : 2;
                    record->formatTag = tag;
                    record->channels = U16(body + 2);
                    record->sampleRate = U32(body + 4);
                    record->byteRate = U32(body + 8);
                    record->blockAlign = U16(body + 12);
                    record->bitsPerSample = U16(body + 14);
                    record->validBits = 0;
                    record->channelMask = 0;
                    std::memset(record->subFormat, 0, sizeof record->subFormat);
                    if (tag == kFormatExtensible) {
                        record->validBits = U16(body + 18);
                        record->channelMask = U32(body + 20);
                        std::memcpy(record->subFormat, body + 24, 16);
                    }
                }
            } else if (!wavestream::Skip(*stream, size)) {
                return kWaveNotWave;
            }
        } else if (wavestream::SameId(chunk, "data")) {
            const int64_t at = stream->GetPosition();
            // The offset is stored in 32 bits, so data starting beyond that range is refused.
            if (at <= 0 || at > int64_t(UINT32_MAX))
                return kWaveNotWave;
            // A truncated file plays what it holds: the size is cut to the
            // bytes that are there.
            const uint64_t left = stream->GetSize() - uint64_t(at);
            // With a stated size of 1000 and 600 bytes left, 600 is stored. The skip below then
            // fails and the stream is put at its end, which lets the loop finish through the
            // header read above.
            record->dataSize = uint32_t(std::min<uint64_t>(size, left));
            record->dataOffset = uint32_t(at);
            if (!wavestream::Skip(*stream, size))
                stream->Seek(int64_t(stream->GetSize()), 0);
        } else if (!wavestream::Skip(*stream, size)) {
            return kWaveNotWave;
        }
        if ((size & 1) != 0 && !wavestream::Skip(*stream, 1)) {
            // The data chunk may be the last thing in the file.
            if (!wavestream::SameId(chunk, "data"))
                return kWaveNotWave;
        }
    }
}

// A null stream is turned away by ParseHeader. On success the stream stands at or beyond the end
// of the data, so SeekData has to come before the first ReadData. The record keeps the stream
// pointer, which must stay usable until Close.
int32_t SoundManagerOpenALCWaves::Open(CXStream* stream, int32_t& id)
{
    id = -1;
    auto record = std::make_unique<WaveStreamRecord>();
    const int32_t result = ParseHeader(stream, record.get());
    if (result != kWaveOk)
        return result;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.empty())
        m_open.resize(kSlotCount);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!m_open[size_t(i)]) {
            m_open[size_t(i)] = std::move(record);
            id = i;
            return kWaveOk;
        }
    }
    return kWaveNoSlot;
}

// Takes no lock, so the caller must hold m_mutex, and for as long as it uses the pointer. Null
// stands for an id out of range as well as for a free slot.
const WaveStreamRecord* SoundManagerOpenALCWaves::Record(int32_t id) const
{
    if (id < 0 || size_t(id) >= m_open.size())
        return nullptr;
    return m_open[size_t(id)].get();
}

// Kind 1 is decided by channel count and sample size; kind 2 must also match the channel mask.
// Null means that no name fits.
const char* SoundManagerOpenALCWaves::ALFormatName(const WaveStreamRecord& r)
{
    // Only 8 and 16 bits have buffer formats: a 24- or 32-bit file given an
    // 8-bit name would play as noise.
    const bool bits16 = r.bitsPerSample == 16;
    const bool bits8 = r.bitsPerSample == 8;
    if (r.kind == 1) {
        if (r.channels == 1 && (bits8 || bits16))
            return bits16 ? "AL_FORMAT_MONO16" : "AL_FORMAT_MONO8";
        if (r.channels == 2 && (bits8 || bits16))
            return bits16 ? "AL_FORMAT_STEREO16" : "AL_FORMAT_STEREO8";
        if (r.channels == 4 && bits16)
            return "AL_FORMAT_QUAD16";
        return nullptr;
    }
    if (r.kind != 2)
        return nullptr;
    // The mask must match exactly: a kind 2 mono file with any other mask gets no name, though the
    // same file as kind 1 would.
    if (r.channels == 1 && r.channelMask == 0x4 && (bits8 || bits16))
        return bits16 ? "AL_FORMAT_MONO16" : "AL_FORMAT_MONO8";
    if (r.channels == 2 && r.channelMask == 0x3 && (bits8 || bits16))
        return bits16 ? "AL_FORMAT_STEREO16" : "AL_FORMAT_STEREO8";
    if (!bits16)
        return nullptr;
    struct Row
    {
        uint16_t channels;
        uint32_t mask;
        const char* name;
    };
    static constexpr Row kRows[] = {{2, 0x30, "AL_FORMAT_REAR16"},
                                    {4, 0x33, "AL_FORMAT_QUAD16"},
                                    {6, 0x3F, "AL_FORMAT_51CHN16"},
                                    {7, 0x13F, "AL_FORMAT_61CHN16"},
                                    {8, 0x63F, "AL_FORMAT_71CHN16"}};
    // Count and mask have to match together: 6 channels with 0x3F give "AL_FORMAT_51CHN16", while
    // 2 channels with 0x30 give the rear format instead of plain stereo.
    for (const Row& row : kRows)
        if (row.channels == r.channels && row.mask == r.channelMask)
            return row.name;
    return nullptr;
}

// The resolver runs while the mutex is held, so it must not call back into a method here that
// locks it.
int32_t SoundManagerOpenALCWaves::QueryALFormat(int32_t id, FormatResolver resolver, int32_t& format) const
{
    format = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    if (!r)
        return kWaveBadId;
    if (!resolver)
        return kWaveNoArgument;
    const char* name = ALFormatName(*r);
    // A resolver answer of 0 is treated like a missing name: the format is not available.
    format = name ? resolver(name) : 0;
    return format != 0 ? kWaveOk : kWaveNoALFormat;
}

int32_t SoundManagerOpenALCWaves::QueryBlockSizes(int32_t id, uint32_t& frameSize, uint32_t& sampleSize) const
{
    frameSize = sampleSize = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    if (!r)
        return kWaveBadId;
    if (r->kind == 1 || r->kind == 2) {
        // Worked out from channels and bits, not from the file's own block size, and rounded up to
        // whole bytes: 2 channels of 16 bits give (32 + 7) / 8 = 4 for the frame and (16 + 7) / 8
        // = 2 for the sample.
        frameSize = (uint32_t(r->channels) * r->bitsPerSample + 7) / 8;
        sampleSize = (uint32_t(r->bitsPerSample) + 7) / 8;
    }
    return frameSize != 0 ? kWaveOk : kWaveNoALFormat;
}

int32_t SoundManagerOpenALCWaves::QueryFrequency(int32_t id, uint32_t& frequency) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    frequency = r ? r->sampleRate : 0;
    return r ? kWaveOk : kWaveBadId;
}

int32_t SoundManagerOpenALCWaves::QueryDataSize(int32_t id, uint32_t& size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    size = r ? r->dataSize : 0;
    return r ? kWaveOk : kWaveBadId;
}

// The offset counts from the start of the sample data and is not compared with its size; beyond
// the end, ReadData simply delivers nothing.
int32_t SoundManagerOpenALCWaves::SeekData(int32_t id, uint32_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    if (!r)
        return kWaveBadId;
    if (!r->stream)
        return kWaveNoArgument;
    r->stream->ClearError();
    // Widened to 64 bits before adding, since two 32-bit values can exceed the 32-bit range.
    r->stream->Seek(int64_t(r->dataOffset) + offset, 0);
    return kWaveOk;
}

// Continues from wherever the stream stands, so successive calls walk through the data. The end
// shows as kWaveOk with a count of 0, not as an error, and a short count leaves the rest of the
// destination unwritten.
int32_t SoundManagerOpenALCWaves::ReadData(int32_t id, void* destination, uint32_t length, uint32_t& count)
{
    count = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const WaveStreamRecord* r = Record(id);
    if (!r)
        return kWaveBadId;
    if (!r->stream)
        return kWaveNotWave;
    if (!destination)
        return kWaveNoArgument;
    const int64_t at = r->stream->GetPosition();
    const int64_t end = int64_t(r->dataOffset) + r->dataSize;
    // A position in the header or past the data yields nothing, so other chunks are never played
    // as sound.
    if (at < int64_t(r->dataOffset) || at >= end)
        return kWaveOk;
    // Stops at the end of the data chunk: with data at 44, a size of 100 and the stream at 140,
    // the end is 144 and a request for 16 bytes is cut to 4.
    const uint64_t n = std::min<uint64_t>(length, uint64_t(end - at));
    count = uint32_t(r->stream->ReadBytes(destination, n));
    r->stream->ClearError();
    return kWaveOk;
}

// Drops the record and frees the id for the next Open. Closing the same id again gives kWaveBadId
// until it has been handed out anew.
int32_t SoundManagerOpenALCWaves::Close(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id < 0 || size_t(id) >= m_open.size() || !m_open[size_t(id)])
        return kWaveBadId;
    m_open[size_t(id)].reset();
    return kWaveOk;
}

int32_t SoundManagerOpenALCWaves::GetOpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t count = 0;
    for (const auto& record : m_open)
        count += record ? 1 : 0;
    return count;
}
