#pragma once

#include "streams/CXResult.h"
#include "streams/CXStream.h"

#include <cstring>
#include <string>

// A stream that reads a fixed reply and keeps what is written to it: one end
// of a conversation with a peer that says its piece regardless.
class ScriptedStream : public CXStream
{
public:
    explicit ScriptedStream(std::string input) : CXStream(0x103), m_input(std::move(input)) {}
    const std::string& Written() const { return m_output; }
    size_t Consumed() const { return m_at; }

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        const uint64_t left = m_input.size() - m_at;
        const uint64_t take = n < left ? n : left;
        std::memcpy(buffer, m_input.data() + m_at, size_t(take));
        m_at += size_t(take);
        if (take < n)
            SetError(CXResultEndOfData);
        return take;
    }
    uint64_t WriteRaw(const void* bytes, uint64_t n) override
    {
        m_output.append(static_cast<const char*>(bytes), size_t(n));
        return n;
    }

private:
    std::string m_input;
    size_t m_at = 0;
    std::string m_output;
};
