#include "io/ZelIOSlaveResource.h"

#include <algorithm>
#include <cstring>

#include "math/ZelCRC32.h"

namespace Zel {

namespace {

uint32_t Rotl(uint32_t v, uint32_t n)
{
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}
uint8_t Rotl8(uint8_t v, uint32_t n)
{
    n &= 7;
    return n ? uint8_t((v << n) | (v >> (8 - n))) : v;
}
uint8_t Rotr8(uint8_t v, uint32_t n)
{
    n &= 7;
    return n ? uint8_t((v >> n) | (v << (8 - n))) : v;
}

bool ReadU32(IOSlave* slave, uint32_t& value)
{
    uint8_t bytes[4];
    if (slave->Read(bytes, 4) != 4)
        return false;
    std::memcpy(&value, bytes, 4);
    return true;
}

bool WriteU32(IOSlave* slave, uint32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return slave->Write(bytes, 4) == 4;
}

uint32_t PhraseCRC(const String& phrase)
{
    return CRC32(phrase.Text(), phrase.Length(), 0);
}

} // namespace

String IOSlaveResource::PreparePhrase(const String& phrase, uint32_t version)
{
    if (version != 2)
        return phrase;
    String prepared = phrase;
    if (prepared.Length() >= 8 && prepared.Text()[4] == '2')
        prepared.Erase(4, 1);
    const char* text = prepared.Text();
    const char* space = std::strrchr(text, ' ');
    if (space)
        prepared.Truncate(uint32_t(space - text));
    return prepared;
}

IOSlaveResource::IOSlaveResource(IOSlave* inner, const String& passPhrase, bool writeMode, uint32_t keyWord)
    : m_inner(inner), m_passPhrase(passPhrase), m_writeMode(writeMode), m_keyWord(keyWord)
{
    if (!m_inner || PassThrough())
        return;
    if (m_writeMode) {
        m_version = 2;
        m_phrase = PreparePhrase(m_passPhrase, m_version);
        if (!m_inner->SetPosition(0) || !WriteU32(m_inner, m_version) || !WriteU32(m_inner, 0) ||
            !WriteU32(m_inner, 0)) {
            m_inner = nullptr;
            return;
        }
        m_base = m_inner->GetPosition();
        return;
    }
    uint32_t check = 0;
    if (!ReadU32(m_inner, m_version) || !ReadU32(m_inner, check) || !ReadU32(m_inner, m_length) ||
        m_version > MaxVersion) {
        m_inner = nullptr;
        return;
    }
    m_phrase = PreparePhrase(m_passPhrase, m_version);
    m_keyWord = check ^ m_length;
    if (m_version >= 1)
        m_keyWord ^= PhraseCRC(m_phrase);
    m_base = m_inner->GetPosition();
}

IOSlaveResource::~IOSlaveResource()
{
    if (m_inner && !PassThrough() && m_writeMode)
        Complete();
}

// Keystream byte for a payload position: the position mixed with the key
// through rotations, a division and exclusive-or, then one phrase byte
// (the terminating 0 included) chosen by the position.
uint8_t IOSlaveResource::KeyByte(uint32_t position, uint32_t* rotation) const
{
    uint32_t x = position ^ 0xA5C3E10Fu;
    x = Rotl(x * 0x9E3779B1u, 13) ^ m_keyWord;
    x += (x / 0x2F1u) ^ 0x85EBCA6Bu;
    x ^= Rotl(x, 7) ^ Rotl(m_keyWord, position & 31);
    const uint32_t phraseLength = m_phrase.Length() + 1;
    const uint8_t phraseByte = uint8_t(m_phrase.Text()[(position / 3 + (x & 0xFF)) % phraseLength]);
    const uint8_t k = uint8_t((x >> 11) ^ phraseByte);
    *rotation = (position + m_keyWord + k) & 7;
    return k;
}

bool IOSlaveResource::SetPosition(uint32_t position)
{
    if (!m_inner)
        return false;
    if (PassThrough())
        return m_inner->SetPosition(position);
    const uint32_t limit = m_writeMode ? std::max(m_length, m_position) : m_length;
    const bool moved = m_inner->SetPosition(m_base + std::min(position, limit));
    m_position = m_inner->GetPosition() - m_base;
    return moved && position <= limit;
}

uint32_t IOSlaveResource::GetPosition()
{
    if (!m_inner)
        return 0;
    return PassThrough() ? m_inner->GetPosition() : m_position;
}

uint32_t IOSlaveResource::GetSize()
{
    if (!m_inner)
        return 0;
    return PassThrough() ? m_inner->GetSize() : m_length;
}

uint32_t IOSlaveResource::Read(void* destination, uint32_t length)
{
    if (!m_inner)
        return 0;
    if (PassThrough())
        return m_inner->Read(destination, length);
    if (m_writeMode || m_position >= m_length || !destination)
        return 0;
    const uint32_t want = std::min(length, m_length - m_position);
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    const uint32_t got = m_inner->Read(bytes, want);
    for (uint32_t i = 0; i < got; ++i) {
        uint32_t rotation;
        const uint8_t k = KeyByte(m_position, &rotation);
        bytes[i] = uint8_t(Rotr8(bytes[i], rotation) ^ k);
        ++m_position;
    }
    return got;
}

uint32_t IOSlaveResource::Write(const void* source, uint32_t length)
{
    if (!m_inner)
        return 0;
    if (PassThrough())
        return m_inner->Write(source, length);
    if (!m_writeMode || !source)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint8_t scrambled[4096];
    uint32_t total = 0;
    while (total < length) {
        const uint32_t n = std::min<uint32_t>(length - total, sizeof scrambled);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t rotation;
            const uint8_t k = KeyByte(m_position + i, &rotation);
            scrambled[i] = Rotl8(uint8_t(bytes[total + i] ^ k), rotation);
        }
        const uint32_t written = m_inner->Write(scrambled, n);
        m_position += written;
        total += written;
        m_length = std::max(m_length, m_position);
        if (written != n)
            break;
    }
    return total;
}

// Pads the payload to the next multiple of 4096 (a whole 4096 when aligned)
// and writes the final header.
void IOSlaveResource::Complete()
{
    const uint32_t length = m_length;
    if (!m_inner->SetPosition(m_base + length))
        return;
    uint8_t filler[4096];
    const uint32_t pad = 4096 - length % 4096;
    uint32_t x = m_keyWord ^ Rotl(length, 9) ^ 0x3C6EF372u;
    for (uint32_t i = 0; i < pad; ++i) {
        x = Rotl(x ^ (x / 0x1F3u), 5) + 0x61C88647u;
        filler[i] = uint8_t(x >> 13);
    }
    m_inner->Write(filler, pad);
    const uint32_t check = m_keyWord ^ length ^ PhraseCRC(m_phrase);
    if (m_inner->SetPosition(0)) {
        WriteU32(m_inner, m_version);
        WriteU32(m_inner, check);
        WriteU32(m_inner, length);
    }
}

} // namespace Zel
