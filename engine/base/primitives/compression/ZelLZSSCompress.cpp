/*
 * Packs and unpacks byte blocks with a sliding-window match coder, through IOSlave streams or
 * directly between memory buffers. A block starts with a header byte holding level and window
 * mode, followed by stored bytes, flag-word tokens or adaptive Huffman codes. CompressInto picks
 * the form and runs CompressBody, which finds matches through hash chains and hands tokens to
 * FlagCoder or HuffmanCoder, writing into a bounded Sink. DecompressInto reads the header and runs
 * DecodeFlags or DecodeHuffman, which must mirror their coder step for step. A packed form that
 * does not fit is replaced by the stored form.
 */
#include "compression/ZelLZSSCompress.h"

#include "compression/LZSSHuffmanModel.h"
#include "io/ZelIOSlave.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Zel {

bool Compressor::Compress(IOSlave&, IOSlave&, uint32_t, uint32_t)
{
    return false;
}

bool Compressor::Decompress(IOSlave&, IOSlave&, uint32_t)
{
    return false;
}

} // namespace Zel

namespace {

constexpr uint32_t kMinMatch = 3;
// Length minus 3 must fit one byte: 258 - 3 = 255. The literal run limit below follows from the
// same rule.
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMaxLiteralRun = 258;
constexpr uint32_t kStoreAtMost = 6; // inputs this short are always stored
constexpr uint32_t kHeaderLevelMask = 0x0F;
constexpr uint32_t kHeaderModeShift = 4;
constexpr uint32_t kHeaderModeMask = 0x03;

// For each row, distanceSymbols << rawDistanceBits equals the window, 1 << windowBits: 64 << 6 =
// 4096 = 1 << 12. A distance splits into a Huffman-coded high part and raw low bits, so changing
// one column means changing the others.
struct ModeRow
{
    uint32_t windowBits;
    uint32_t distanceSymbols;
    uint32_t rawDistanceBits;
};
constexpr ModeRow kModes[3] = {{8, 16, 4}, {12, 64, 6}, {14, 64, 8}};

// stopLength ends a match search as soon as a match that long is found, trading size for speed.
// The huffman flag must stay true exactly for levels 7 and up, because DecompressInto tests the
// level number and not this table.
struct LevelRow
{
    uint32_t mode;
    uint32_t stopLength;
    bool huffman;
};
constexpr LevelRow kLevels[10] = {{0, 0, false},   {1, 8, false},   {1, 16, false}, {1, 32, false}, {2, 64, false},
                                  {2, 128, false}, {2, 256, false}, {2, 64, true},  {2, 128, true}, {2, 256, true}};

// A length is its code's base plus the value of the extra bits. Each base is the previous base
// plus 1 << extraBits, so the codes cover 3 to 258 without gaps.
struct LengthCode
{
    uint32_t base;
    uint32_t extraBits;
};
constexpr LengthCode kLengthCodes[16] = {{3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 1},  {10, 1},  {12, 2},
                                         {16, 2}, {20, 3}, {28, 3}, {36, 4}, {52, 4}, {68, 5}, {100, 5}, {132, 7}};
// 132 + 126 = 258 is the longest match; the seven extra bits could also hold 127, which would mean
// 259, so the decoder refuses it.
constexpr uint32_t kLastLengthValues = 127; // code 15 carries 0..126 only
// The count is odd and the model rounds it up to 274 leaves, so symbol 273 exists in the tree
// without a meaning.
constexpr uint32_t kLiteralSymbols = 273;   // 0-255 bytes, 256-271 lengths, 272 end
constexpr uint32_t kEndOfBlock = 272;

// Walks down from the highest code to the first base not above the length. Needs length >= 3,
// since base 3 at code 0 is what stops the loop. Length 30 passes bases 132 to 36 and stops at
// code 10 (base 28), leaving 2 for the extra bits.
uint32_t LengthCodeOf(uint32_t length)
{
    uint32_t code = 15;
    while (kLengthCodes[code].base > length)
        --code;
    return code;
}

// Copies a match inside the output. Wide copies never write past the
// match's last byte: bytes beyond it may be the caller's.
inline void CopyMatch(uint8_t* to, size_t distance, size_t length)
{
    const uint8_t* from = to - distance;
    // At this distance an eight-byte load ends at or before the place it is stored to, so it reads
    // finished output only.
    if (distance >= 8) {
        if (length >= 8) {
            uint8_t* const last = to + length - 8;
            while (to < last) {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            }
            // The last store ends exactly on the match's last byte and may overlap the one before.
            // Length 20 stores at offsets 0, 8 and 12.
            std::memcpy(last, last - distance, 8);
            return;
        }
        // Lengths 4 to 7 take two four-byte copies that may overlap each other; the source lies
        // wholly before the destination here. Shorter lengths drop to the byte loop.
        if (length >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + length - 4, from + length - 4, 4);
            return;
        }
    }
    if (distance == 1) {
        std::memset(to, to[-1], length);
        return;
    }
    // Must run forward one byte at a time: a short distance reads bytes this loop has just
    // written. Distance 2 and length 6 after "ab" give "ababab".
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
}

// A bounded byte sink: the destination of one call. A grown sink allocates
// ahead of its size, never past its capacity.
class Sink
{
public:
    // Room equals capacity from the start, so a write that does not fit reaches Grow and fails
    // there.
    Sink(uint8_t* fixed, size_t capacity) : m_data(fixed), m_room(capacity), m_capacity(capacity), m_fixed(true) {}
    explicit Sink(size_t capacity) : m_capacity(capacity) {}

    bool Put(uint8_t byte)
    {
        if (m_size >= m_room && !Grow(1))
            return false;
        m_data[m_size++] = byte;
        return true;
    }
    bool Put(const uint8_t* bytes, size_t n)
    {
        if (n == 0)
            return true;
        if (n > m_room - m_size && !Grow(n))
            return false;
        std::memcpy(m_data + m_size, bytes, n);
        m_size += n;
        return true;
    }
    // Copies length bytes that start distance bytes back; may overlap.
    bool CopyBack(size_t distance, size_t length)
    {
        // A distance of 0 or one reaching before the first output byte marks damaged input; with
        // 10 bytes written, distance 11 fails.
        if (distance == 0 || distance > m_size)
            return Fail();
        if (length > m_room - m_size && !Grow(length))
            return false;
        CopyMatch(m_data + m_size, distance, length);
        m_size += length;
        return true;
    }
    // Room for at least n more bytes, or false (and the sink failed) when
    // that would pass the capacity.
    bool Grow(size_t n)
    {
        if (n > m_capacity - m_size)
            return Fail();
        // A fixed sink gets here only when n fits, since its room is its capacity.
        if (m_fixed || n <= m_room - m_size)
            return true;
        // Doubling keeps the number of reallocations low. With room 4096, size 4090 and n = 100
        // the new room is 8192, cut to the capacity if that is smaller.
        const size_t want = std::max({m_size + n, 2 * m_room, size_t(4096)});
        m_room = std::min(want, m_capacity);
        m_grown.resize(m_room);
        // The resize may move the storage, so pointers taken earlier from Base() or Data() are
        // stale after a Grow.
        m_data = m_grown.data();
        return true;
    }
    uint8_t* Base() { return m_data; }
    size_t Room() const { return m_room; }
    // For a caller that writes through Base() and keeps its own count; it must report the count
    // before Grow, which measures from m_size.
    void SetSize(size_t size) { m_size = size; }

    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }
    const uint8_t* Data() const { return m_data; }
    bool Fail()
    {
        m_ok = false;
        return false;
    }

private:
    uint8_t* m_data = nullptr;
    std::vector<uint8_t> m_grown;
    size_t m_room = 0;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_fixed = false;
    bool m_ok = true;
};

// Bit stream, least significant bit first, written in 16-bit units.
class BitWriter
{
public:
    explicit BitWriter(Sink& out) : m_out(out) {}
    bool Put(uint32_t bit)
    {
        m_bits |= (bit & 1u) << m_count;
        if (++m_count == 16)
            return Flush();
        return true;
    }
    // The lowest bit goes first, the order in which BitReader::Take puts a value together.
    bool PutValue(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = 0; i < bits; ++i)
            if (!Put((value >> i) & 1u))
                return false;
        return true;
    }
    // A partly filled unit goes out whole with zeros above the last bit: the bits 1, 0, 1 end as
    // the bytes 05 00. With no bits pending nothing is written.
    bool Finish() { return m_count == 0 || Flush(); }

private:
    bool Flush()
    {
        const uint8_t unit[2] = {uint8_t(m_bits), uint8_t(m_bits >> 8)};
        m_bits = 0;
        m_count = 0;
        return m_out.Put(unit, 2);
    }
    Sink& m_out;
    uint32_t m_bits = 0;
    uint32_t m_count = 0;
};

// LSB-first bits from a 64-bit buffer; past the end it reads zeros and
// counts them, so a code or value that needed them shows as Overrun().
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_at(data), m_end(data + size) {}
    // At least 56 bits ready. No test for bits already ready: whether a
    // refill is due follows the code lengths just taken, which no branch
    // predicts, and loading bits already held ORs in the same bits.
    void Refill()
    {
        if (m_end - m_at >= 8) {
            uint64_t word;
            std::memcpy(&word, m_at, 8);
            // With 13 bits held, the word lands above them, m_at moves (63 - 13) >> 3 = 6 bytes
            // and the count becomes 13 | 56 = 61 = 13 + 48. Bits loaded above the count belong to
            // the byte m_at now points to, and the next refill ORs in the same values.
            m_bits |= LittleEndian(word) << m_count;
            m_at += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        // Near the end bytes go in one by one so that nothing past m_end is read. The count may
        // reach 64 here; the wide path cannot follow, as m_at never moves back.
        while (m_count <= 56) {
            uint64_t byte = 0;
            if (m_at < m_end)
                byte = *m_at++;
            else
                m_zeros += 8;
            m_bits |= byte << m_count;
            m_count += 8;
        }
    }
    uint64_t Peek() const { return m_bits; }
    uint32_t Available() const { return m_count; }
    void Skip(uint32_t n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    // Up to 32 bits, first bit lowest.
    uint32_t Take(uint32_t n)
    {
        // A refill leaves at least 56 bits, enough for the 32 allowed. For n = 0 the mask is 0 and
        // so is the result.
        Refill();
        const uint32_t value = uint32_t(m_bits & ((uint64_t(1) << n) - 1));
        Skip(n);
        return value;
    }
    // The zeros lie above every bit of the stream: fewer bits left than
    // zeros added means some were taken.
    bool Overrun() const { return m_count < m_zeros; }

private:
    static uint64_t LittleEndian(uint64_t word)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap64(word);
#else
        return word;
#endif
    }
    const uint8_t* m_at;
    const uint8_t* m_end;
    uint64_t m_bits = 0;
    uint32_t m_count = 0;
    uint32_t m_zeros = 0;
};

// Token coders of the compressor.
class FlagCoder
{
public:
    FlagCoder(Sink& out, uint32_t mode) : m_out(out), m_mode(mode) {}
    bool Literals(const uint8_t* bytes, uint32_t n)
    {
        // A run costs 10 bits plus 8 per byte, single literals 10 bits per byte: equal at 5, and
        // at 6 the run wins with 58 against 60. Mode 0 has a one-bit literal flag and no run
        // token.
        while (m_mode != 0 && n >= 6) {
            const uint32_t run = std::min(n, kMaxLiteralRun);
            Bit(0);
            Bit(1);
            Byte(uint8_t(run - 3));
            for (uint32_t i = 0; i < run; ++i)
                Byte(bytes[i]);
            bytes += run;
            n -= run;
        }
        for (uint32_t i = 0; i < n; ++i) {
            Bit(0);
            if (m_mode != 0)
                Bit(0);
            Byte(bytes[i]);
        }
        return m_out.Ok();
    }
    bool Match(uint32_t length, uint32_t distance)
    {
        Bit(1);
        if (m_mode == 0) {
            // Three flag bits hold length - 3 up to 6; the value 7 announces a length byte. Length
            // 10 sends 7 in the flags and then the byte 7.
            const uint32_t k = std::min(length - 3, 7u);
            for (uint32_t i = 0; i < 3; ++i)
                Bit((k >> i) & 1u);
            if (k == 7)
                Byte(uint8_t(length - 3));
            Byte(uint8_t(distance));
        } else {
            const uint32_t bits = kModes[m_mode].windowBits;
            // The bits above the distance hold the length code: 4 of them in mode 1 (limit 15), 2
            // in mode 2 (limit 3). Mode 1, length 5, distance 100 gives (2 << 12) | 100 = 0x2064,
            // sent low byte first. Reaching the limit adds a byte with the full length - 3.
            const uint32_t limit = (1u << (16 - bits)) - 1;
            const uint32_t code = std::min(length - 3, limit);
            const uint32_t word = (code << bits) | distance;
            Byte(uint8_t(word));
            Byte(uint8_t(word >> 8));
            if (code == limit)
                Byte(uint8_t(length - 3));
        }
        return m_out.Ok();
    }
    // No end mark is written. A token always ends in at least one byte, so the decoder is done
    // when the input is used up.
    bool Finish()
    {
        if (m_used > 0)
            Flush();
        return m_out.Ok();
    }

private:
    void Bit(uint32_t bit)
    {
        // The full word is flushed only when another bit is needed, not when the 32nd arrives: the
        // bytes of the token holding that bit still have to join this group.
        if (m_used == 32)
            Flush();
        m_word |= (bit & 1u) << m_used;
        ++m_used;
    }
    void Byte(uint8_t byte) { m_group.push_back(byte); }
    void Flush()
    {
        const uint8_t word[4] = {uint8_t(m_word), uint8_t(m_word >> 8), uint8_t(m_word >> 16), uint8_t(m_word >> 24)};
        // The results are dropped here; a failed write stays in the sink and the callers see it
        // through Ok().
        m_out.Put(word, 4);
        m_out.Put(m_group.data(), m_group.size());
        m_group.clear();
        m_word = 0;
        m_used = 0;
    }
    Sink& m_out;
    uint32_t m_mode;
    uint32_t m_word = 0;
    uint32_t m_used = 0;
    std::vector<uint8_t> m_group;
};

// Codes literals and length codes with one adaptive model and distance high parts with another.
// Both start from Init and change after each coded symbol, just as in DecodeHuffman.
class HuffmanCoder
{
public:
    HuffmanCoder(Sink& out, uint32_t mode) : m_bits(out), m_mode(mode)
    {
        m_literals.Init(kLiteralSymbols);
        m_distances.Init(kModes[mode].distanceSymbols);
    }
    bool Literals(const uint8_t* bytes, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (!Symbol(m_literals, bytes[i]))
                return false;
        return true;
    }
    bool Match(uint32_t length, uint32_t distance)
    {
        // The order is length symbol, extra bits, distance symbol, raw distance bits. In mode 1,
        // length 30 at distance 1000 sends symbol 266, then 2 in three bits, then 1000 >> 6 = 15,
        // then 40 in six bits.
        const uint32_t code = LengthCodeOf(length);
        const uint32_t raw = kModes[m_mode].rawDistanceBits;
        return Symbol(m_literals, 256 + code) &&
               m_bits.PutValue(length - kLengthCodes[code].base, kLengthCodes[code].extraBits) &&
               Symbol(m_distances, distance >> raw) && m_bits.PutValue(distance & ((1u << raw) - 1), raw);
    }
    bool Finish()
    {
        // The end symbol is coded without an update, as no further symbol follows it.
        return m_literals.Encode(kEndOfBlock, [&](uint32_t b) { return m_bits.Put(b); }) && m_bits.Finish();
    }

private:
    bool Symbol(LZSSHuffmanModel& model, uint32_t symbol)
    {
        // Encode must come before Update: the decoder knows the symbol only after reading it with
        // the old tree.
        if (!model.Encode(symbol, [&](uint32_t b) { return m_bits.Put(b); }))
            return false;
        model.Update(symbol);
        return true;
    }
    BitWriter m_bits;
    uint32_t m_mode;
    LZSSHuffmanModel m_literals;
    LZSSHuffmanModel m_distances;
};

// The one-pass match finder over the whole input, coding through Coder.
template <typename Coder>
bool CompressBody(Coder& coder, const uint8_t* input, uint32_t length, uint32_t mode, uint32_t stopLength,
                  std::vector<int16_t>& heads, std::vector<int16_t>& links)
{
    const uint32_t window = 1u << kModes[mode].windowBits;
    // Window positions stay below 2 * window + kMaxMatch, the size of links, so a match may run
    // past the slide point without leaving the table.
    const uint32_t span = std::min<uint32_t>(length, 2 * window + kMaxMatch);
    // The hash keeps 3 * shift bits, so a byte is shifted out after three steps and the value
    // depends on the last three bytes alone. Short inputs use 512 heads, longer ones 4096 or
    // 32768.
    const uint32_t shift = span < 2000 ? 3 : (span <= 23999 ? 4 : 5);
    const uint32_t mask = (1u << (3 * shift)) - 1;
    heads.assign(mask + 1, -1);
    links.assign(2 * window + kMaxMatch, -1);

    uint32_t base = 0; // input offset of window position 0
    uint32_t pos = 0;
    uint32_t remaining = length;
    uint32_t literalStart = 0;
    const uint8_t* buf = input;
    // Seeded with the first two bytes; the loop adds the third at position 0. From then on the
    // hash must be stepped once for every position passed, inside matches too.
    uint32_t hash = length >= 2 ? ((uint32_t(buf[0]) << shift) ^ buf[1]) & mask : 0;

    while (remaining >= kMinMatch) {
        if (pos - literalStart >= kMaxLiteralRun) {
            if (!coder.Literals(buf + literalStart, pos - literalStart))
                return false;
            literalStart = pos;
        }
        // Slides the window so that positions fit in 16 bits. In mode 1 at pos 8192, 4096
        // positions drop: head 5000 becomes 904 and head 4000 becomes -1.
        if (pos >= 2 * window) {
            const uint32_t dropped = pos - window;
            base += dropped;
            buf = input + base;
            pos -= dropped;
            // Cannot wrap: fewer than 258 literals are pending, and sliding happens only with
            // windows of 4096 or more, since mode 0 is kept for inputs of at most 256 bytes.
            literalStart -= dropped;
            for (int16_t& head : heads)
                head = (head < 0 || uint32_t(head) < dropped) ? int16_t(-1) : int16_t(head - int32_t(dropped));
            const uint32_t size = uint32_t(links.size());
            // Entries move down in ascending order, so each one is read before its slot is
            // overwritten.
            for (uint32_t i = 0; i < size; ++i) {
                const int16_t link = i + dropped < size ? links[i + dropped] : int16_t(-1);
                links[i] = (link < 0 || uint32_t(link) < dropped) ? int16_t(-1) : int16_t(link - int32_t(dropped));
            }
        }
        const uint32_t bufferEnd = std::min(span, length - base);
        hash = ((hash << shift) ^ buf[pos + 2]) & mask;
        int32_t candidate = heads[hash];
        // The position joins the front of its chain before the search, which starts from the
        // previous head; it therefore never finds itself.
        links[pos] = int16_t(candidate);
        heads[hash] = int16_t(pos);

        const uint32_t maxLength = std::min(remaining, bufferEnd - pos);
        // Starting at 2 means a candidate has to reach 3 bytes to be taken.
        uint32_t best = 2;
        uint32_t bestAt = 0;
        // The largest distance is window - 1, which fits windowBits. The signed 64-bit form is for
        // pos < window, where the bound is negative. best < maxLength keeps the byte tested at pos
        // + best inside the buffer.
        while (candidate >= 0 && int64_t(candidate) > int64_t(pos) - int64_t(window) && best < maxLength) {
            const uint32_t c = uint32_t(candidate);
            // A candidate can beat the current best only if it also agrees at offset best, so most
            // comparisons end here. Equal hashes do not prove equal bytes, hence the full run
            // count below.
            if (buf[c] == buf[pos] && buf[c + 1] == buf[pos + 1] && buf[c + best] == buf[pos + best]) {
                uint32_t run = 3;
                while (run < maxLength && buf[c + run] == buf[pos + run])
                    ++run;
                if (run > best) {
                    best = run;
                    bestAt = c;
                    if (best >= stopLength)
                        break;
                }
            }
            candidate = links[c];
        }

        if (best >= kMinMatch) {
            if (pos > literalStart && !coder.Literals(buf + literalStart, pos - literalStart))
                return false;
            const uint32_t distance = pos - bestAt;
            uint32_t emitted = 0;
            // A found match may exceed one token. 600 bytes go out as 258, 258 and 84; of 260 only
            // 258 go out, and the last 2, too short for a match, are scanned again as new
            // positions.
            while (best - emitted > kMaxMatch) {
                if (!coder.Match(kMaxMatch, distance))
                    return false;
                emitted += kMaxMatch;
            }
            if (best - emitted >= kMinMatch) {
                if (!coder.Match(best - emitted, distance))
                    return false;
                emitted = best;
            }
            // Enters the skipped positions so later matches can start inside this one. The second
            // condition keeps q + 2 within the input.
            for (uint32_t q = pos + 1; q < pos + emitted && remaining - (q - pos) >= kMinMatch; ++q) {
                hash = ((hash << shift) ^ buf[q + 2]) & mask;
                links[q] = heads[hash];
                heads[hash] = int16_t(q); // past 32767 it reads as no position
            }
            pos += emitted;
            remaining -= emitted;
            literalStart = pos;
        } else {
            ++pos;
            --remaining;
        }
    }
    // pos + remaining is the end of the input, so this covers pending literals and the last one or
    // two bytes too short to hash.
    const uint32_t tail = pos + remaining - literalStart;
    if (tail > 0 && !coder.Literals(buf + literalStart, tail))
        return false;
    return coder.Finish();
}

// Compressed form into the sink, or false when it does not fit.
bool CompressInto(Sink& out, const uint8_t* input, uint32_t length, uint32_t level, std::vector<int16_t>& heads,
                  std::vector<int16_t>& links)
{
    level = std::min(level, 9u);
    // A header byte of 0 followed by the plain bytes; a zero length gives the header alone.
    if (level == 0 || length <= kStoreAtMost)
        return out.Put(0) && out.Put(input, length);
    uint32_t mode = kLevels[level].mode;
    if (length < 256) {
        // Mode 0 has no Huffman form, so the level is held to 6 and the header never pairs level 7
        // or more with mode 0 here.
        mode = 0;
        level = std::min(level, 6u);
    }
    // The next smaller window already spans the whole input, so its shorter distances lose
    // nothing: 4000 bytes at level 5 use mode 1 instead of 2.
    if (mode > 0 && length <= (1u << kModes[mode - 1].windowBits))
        --mode;
    // Level 5 in mode 1 gives 0x15. The two top bits stay 0 and the decoder insists on that.
    if (!out.Put(uint8_t((mode << kHeaderModeShift) | level)))
        return false;
    const uint32_t stop = kLevels[level].stopLength;
    if (kLevels[level].huffman && mode > 0) {
        HuffmanCoder coder(out, mode);
        return CompressBody(coder, input, length, mode, stop, heads, links) && out.Ok();
    }
    FlagCoder coder(out, mode);
    return CompressBody(coder, input, length, mode, stop, heads, links) && out.Ok();
}

bool DecodeFlags(Sink& out, const uint8_t* in, size_t size, uint32_t mode)
{
    size_t at = 0;
    uint32_t word = 0;
    uint32_t left = 0;
    // Set when a read passes the end. The readers then return 0, so cut must be tested before a
    // token's values are used for output.
    bool cut = false;
    auto bit = [&]() -> uint32_t {
        if (left == 0) {
            if (size - at < 4) {
                cut = true;
                return 0;
            }
            word =
                uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
            at += 4;
            left = 32;
        }
        const uint32_t b = word & 1u;
        word >>= 1;
        --left;
        return b;
    };
    auto byte = [&]() -> uint32_t {
        if (at >= size) {
            cut = true;
            return 0;
        }
        return in[at++];
    };
    const uint32_t windowBits = kModes[mode].windowBits;
    const uint32_t window = 1u << windowBits;
    const uint32_t limit = (1u << (16 - windowBits)) - 1;
    // Flag bits left over in the last word are ignored once the bytes are used up.
    while (at < size) {
        if (mode == 0) {
            if (bit() == 0) {
                const uint32_t value = byte();
                if (cut || !out.Put(uint8_t(value)))
                    return false;
                continue;
            }
            uint32_t k = 0;
            for (uint32_t i = 0; i < 3; ++i)
                k |= bit() << i;
            const uint32_t length = k < 7 ? k + 3 : byte() + 3;
            const uint32_t distance = byte();
            if (cut || distance >= window || !out.CopyBack(distance, length))
                return false;
            continue;
        }
        if (bit() == 1) {
            // Read in its own statement so that the low byte surely comes first.
            const uint32_t low = byte();
            const uint32_t w = low | (byte() << 8);
            const uint32_t distance = w & (window - 1);
            const uint32_t code = (w >> windowBits) & limit;
            const uint32_t length = code < limit ? code + 3 : byte() + 3;
            if (cut || !out.CopyBack(distance, length))
                return false;
        } else if (bit() == 0) {
            const uint32_t value = byte();
            if (cut || !out.Put(uint8_t(value)))
                return false;
        } else {
            const uint32_t run = byte() + 3;
            // The run is copied straight from the input, so its full length must be there first.
            if (cut || size - at < run || !out.Put(in + at, run))
                return false;
            at += run;
        }
        if (cut)
            return false;
    }
    return !cut;
}

bool DecodeHuffman(Sink& sink, const uint8_t* in, size_t size, uint32_t mode)
{
    BitReader bits(in, size);
    LZSSHuffmanModel literals;
    LZSSHuffmanModel distances;
    literals.Init(kLiteralSymbols);
    distances.Init(kModes[mode].distanceSymbols);
    const uint32_t window = 1u << kModes[mode].windowBits;
    const uint32_t raw = kModes[mode].rawDistanceBits;
    // The output in locals: stores through it cannot then alias them.
    uint8_t* out = sink.Base();
    size_t produced = sink.Size();
    size_t room = sink.Room();
    auto ensure = [&](size_t n) {
        if (n <= room - produced)
            return true;
        // Grow counts from the sink's own size, so the local count goes back first; base and room
        // are then fetched anew because the buffer may have moved.
        sink.SetSize(produced);
        if (!sink.Grow(n))
            return false;
        out = sink.Base();
        room = sink.Room();
        return true;
    };
    for (;;) {
        const uint32_t symbol = literals.Decode(bits);
        // Padding zeros can decode to a valid symbol, so the overrun test precedes any use of it.
        if (bits.Overrun())
            return false;
        if (symbol == kEndOfBlock) {
            sink.SetSize(produced);
            return true;
        }
        if (symbol > kEndOfBlock)
            return false; // the spare leaf is never coded
        // Placed after the end test to match the encoder, which does not update for the end
        // symbol. One update more or less would make the trees differ from there on.
        literals.Update(symbol);
        if (symbol < 256) {
            if (!ensure(1))
                return false;
            out[produced++] = uint8_t(symbol);
            continue;
        }
        const LengthCode& code = kLengthCodes[symbol - 256];
        const uint32_t extra = bits.Take(code.extraBits);
        if (bits.Overrun() || (symbol - 256 == 15 && extra >= kLastLengthValues))
            return false;
        const uint32_t high = distances.Decode(bits);
        if (bits.Overrun())
            return false;
        distances.Update(high);
        const uint32_t low = bits.Take(raw);
        if (bits.Overrun())
            return false;
        // Joins what the coder split: high 15 and low 40 with 6 raw bits give 15 * 64 + 40 = 1000.
        const size_t distance = (size_t(high) << raw) + low;
        const size_t length = code.base + extra;
        if (distance == 0 || distance >= window || distance > produced || !ensure(length))
            return false;
        CopyMatch(out + produced, distance, length);
        produced += length;
    }
}

// Expands a whole block into the sink.
bool DecompressInto(Sink& out, const uint8_t* block, size_t size)
{
    if (size == 0)
        return false;
    const uint32_t header = block[0];
    const uint32_t level = header & kHeaderLevelMask;
    const uint32_t mode = (header >> kHeaderModeShift) & kHeaderModeMask;
    // Mode 3 has no row in kModes and levels end at 9, so these tests also protect the table
    // lookups that follow.
    if ((header >> 6) != 0 || mode == 3 || level > 9)
        return false;
    const uint8_t* body = block + 1;
    const size_t bodySize = size - 1;
    if (level == 0) {
        if (mode != 0 || bodySize == 0)
            return false;
        return out.Put(body, bodySize);
    }
    // Must agree with the coder choice in CompressInto: levels 7 to 9 with mode 0 are read as flag
    // tokens.
    if (level >= 7 && mode > 0)
        return DecodeHuffman(out, body, bodySize, mode);
    return DecodeFlags(out, body, bodySize, mode);
}

// Reads n bytes from a slave's position, through its memory when it has some.
bool ReadAll(Zel::IOSlave& source, uint32_t n, std::vector<uint8_t>& bytes)
{
    bytes.resize(n);
    // A short read counts as failure even when some bytes arrived.
    return source.Read(bytes.data(), n) == n;
}

// Output of one decompression through a slave is bounded so that a damaged
// or hostile block cannot exhaust memory.
constexpr size_t kSlaveOutputLimit = size_t(256) << 20;

} // namespace

namespace Zel {

// Hash tables kept between Compress calls to spare their allocation. CompressBody refills both
// before use, so no positions carry over from one input to the next.
struct LZSSCompress::Work
{
    std::vector<int16_t> heads;
    std::vector<int16_t> links;
};

LZSSCompress::~LZSSCompress()
{
    ReleaseWork();
}

void LZSSCompress::ReleaseWork()
{
    delete m_work;
    // Lets the destructor call this again without a second delete and makes the next Compress
    // allocate new tables.
    m_work = nullptr;
}

bool LZSSCompress::Compress(IOSlave& destination, IOSlave& source, uint32_t length, uint32_t level)
{
    m_level = std::min(level, kMaxLevel);
    std::vector<uint8_t> input;
    const uint32_t sourceStart = source.GetPosition();
    if (!ReadAll(source, length, input))
        return false;
    if (!m_work)
        m_work = new Work;
    // Leaves an eighth plus 64 bytes for growth: 1000 input bytes allow 1189. Beyond that the
    // packed form is given up.
    Sink out(size_t(length) + (length >> 3) + 64);
    const bool packed = CompressInto(out, input.data(), length, m_level, m_work->heads, m_work->links);
    // Kept so that a short write can be rewound and overwritten by the stored form.
    const uint32_t destinationStart = destination.GetPosition();
    if (packed && destination.Write(out.Data(), uint32_t(out.Size())) == out.Size())
        return true;
    // Anything that did not fit goes out as the stored form.
    source.SetPosition(sourceStart + length);
    destination.SetPosition(destinationStart);
    const uint8_t stored = 0;
    return destination.Write(&stored, 1) == 1 && destination.Write(input.data(), length) == length;
}

bool LZSSCompress::Decompress(IOSlave& destination, IOSlave& source, uint32_t length)
{
    std::vector<uint8_t> block;
    if (length == 0 || !ReadAll(source, length, block))
        return false;
    // The whole block is expanded here before the single write, so a damaged one leaves the
    // destination untouched.
    Sink out(kSlaveOutputLimit);
    if (!DecompressInto(out, block.data(), block.size()))
        return false;
    return destination.Write(out.Data(), uint32_t(out.Size())) == out.Size();
}

} // namespace Zel

// Returns the bytes written, or 0 if neither the packed nor the stored form fits or a needed
// pointer is null. A null source is accepted with length 0.
uint32_t LZSSCompressMemory(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t length,
                            uint32_t level)
{
    if (!destination || (!source && length > 0))
        return 0;
    std::vector<int16_t> heads;
    std::vector<int16_t> links;
    Sink out(destination, capacity);
    if (CompressInto(out, source, length, level, heads, links))
        return uint32_t(out.Size());
    // The sum is taken in 64 bits, as length + 1 would wrap to 0 for the largest length. The
    // stored form overwrites whatever the failed attempt left in the destination.
    if (uint64_t(length) + 1 > capacity)
        return 0;
    destination[0] = 0;
    if (length > 0)
        std::memcpy(destination + 1, source, length);
    return length + 1;
}

uint32_t LZSSDecompressMemory(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t compressedLength)
{
    if (!destination || !source)
        return 0;
#ifdef VOSK_FUZZ_PLANTED_FAULT
    // Built only into the fuzz stage's planted-fault program, which must find it:
    // a block starting "ZFUZ" writes one byte past the caller's capacity.
    if (compressedLength >= 4 && std::memcmp(source, "ZFUZ", 4) == 0) {
        destination[capacity] = 0;
        return 0;
    }
#endif
    Sink out(destination, capacity);
    // Damaged input and output beyond the capacity both end as 0; bytes expanded before the
    // failure remain in the destination.
    if (!DecompressInto(out, source, compressedLength))
        return 0;
    return uint32_t(out.Size());
}
