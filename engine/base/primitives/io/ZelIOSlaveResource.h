#pragma once

#include "io/ZelIOSlave.h"
#include "text/ZelString.h"

namespace Zel {

// Reads (and, for tools, writes) the scrambled asset-resource format through
// an inner slave: a 12-byte header {version, check word, payload length}
// followed by the scrambled payload. With an empty pass phrase every
// operation passes through to the inner slave unchanged. A resource whose
// header is short or of an unknown version answers everything with 0, false
// or null.
class IOSlaveResource : public IOSlave
{
public:
    static constexpr uint32_t HeaderBytes = 12;
    static constexpr uint32_t MaxVersion = 2;

    // Opens the resource at the inner slave's position. Write mode writes a
    // version 2 header at inner offset 0 and completes it on destruction.
    IOSlaveResource(IOSlave* inner, const String& passPhrase, bool writeMode, uint32_t keyWord);
    ~IOSlaveResource() override;

    bool SetPosition(uint32_t position) override;
    uint32_t GetPosition() override;
    uint32_t GetSize() override;
    uint32_t Read(void* destination, uint32_t length) override;
    uint32_t Write(const void* source, uint32_t length) override;

    bool IsUsable() const { return m_inner != nullptr; }
    uint32_t GetVersion() const { return m_version; }
    uint32_t GetKeyWord() const { return m_keyWord; }

    // The phrase that enters the key for a version (version 2 drops the fifth
    // character when it is "2" in a phrase of 8 or more, then cuts at the last space).
    static String PreparePhrase(const String& phrase, uint32_t version);

private:
    bool PassThrough() const { return m_passPhrase.IsEmpty(); }
    uint8_t KeyByte(uint32_t position, uint32_t* rotation) const;
    void Complete();

    IOSlave* m_inner;
    uint32_t m_base = 0;
    String m_passPhrase;
    bool m_writeMode;
    uint32_t m_version = 0;
    uint32_t m_keyWord;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
    String m_phrase; // the prepared phrase whose bytes enter the keystream
};

} // namespace Zel
