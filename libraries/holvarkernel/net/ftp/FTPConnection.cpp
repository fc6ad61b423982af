#include "ftp/FTPConnection.h"

#include "net/CXStreamTCP.h"
#include "resolver/DNSResolver.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kDataPiece = 16384;

} // namespace

FTPConnection::FTPConnection(const char* host, uint16_t port) : m_host(host ? host : ""), m_port(port) {}

FTPConnection::~FTPConnection()
{
    std::unique_ptr<CXStreamTCP> data;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        data = std::move(m_data);
    }
    if (data)
        data->Close();
}

void FTPConnection::Close()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (HasStream() && NetConnection::GetStatus() == kOK)
        SendBytes("quit\r\n", 6);
    NetConnection::Close();
    if (m_data)
        m_data->Close();
}

bool FTPConnection::ReadReply(int expected)
{
    char space[8], dash[8];
    std::snprintf(space, sizeof space, "%d ", expected);
    std::snprintf(dash, sizeof dash, "%d-", expected);
    if (!ReadLine(m_reply, sizeof m_reply))
        return false;
    for (;;) {
        if (std::strncmp(m_reply, space, 4) == 0)
            return true;
        if (std::strncmp(m_reply, dash, 4) != 0)
            return false;
        if (!ReadLine(m_reply, sizeof m_reply))
            return false;
    }
}

bool FTPConnection::SendCommand(const char* verb, const char* argument)
{
    if (argument && (std::strchr(argument, '\r') || std::strchr(argument, '\n'))) {
        VoskLog::LogToCurrent(2, "FTPConnection::SendCommand> refused an argument with a line break");
        SetError(kOther);
        return false;
    }
    return argument ? SendFormatted("%s %s\r\n", verb, argument) : SendFormatted("%s\r\n", verb);
}

bool FTPConnection::Login(const char* user, const char* password)
{
    if (!SendCommand("user", user ? user : ""))
        return false;
    if (!ReadReply(220) || !ReadReply(331))
        return false;
    return SendCommand("pass", password ? password : "") && ReadReply(230);
}

void FTPConnection::CheckAlive()
{
    if (!SendCommand("PWD", nullptr) || !ReadReply(257))
        m_dead = true;
}

bool FTPConnection::ParsePassivePort(uint16_t& port) const
{
    const char* p = m_reply;
    // Past the code, then to the first digit of the address.
    while (*p && *p != ' ' && *p != '-')
        ++p;
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    for (int commas = 0; commas < 4; ++p) {
        if (*p == '\0')
            return false;
        if (*p == ',')
            ++commas;
    }
    unsigned first = 0, second = 0;
    if (std::sscanf(p, "%u,%u", &first, &second) != 2)
        return false;
    port = uint16_t(((first & 0xFF) << 8) | (second & 0xFF));
    return port != 0;
}

bool FTPConnection::Retrieve(const char* remotePath, const char* localPath, uint64_t resumeOffset)
{
    ClearError();
    m_bytesReceived.store(int64_t(resumeOffset), std::memory_order_relaxed);
    m_bytesExpected.store(0, std::memory_order_relaxed);

    CXStreamFile file;
    const CXString path(localPath);
    bool opened = resumeOffset ? file.Open(path, CXStreamFile::kModeUpdate)
                               : file.Open(path, CXStreamFile::kModeWriteNew);
    if (opened && resumeOffset && file.Seek(int64_t(resumeOffset), SEEK_SET) != int64_t(resumeOffset))
        opened = false;
    auto fail = [&](uint32_t code) {
        SetError(code);
        std::unique_ptr<CXStreamTCP> data;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            data = std::move(m_data);
        }
        data.reset();
        file.Close();
        return false;
    };
    if (!opened || file.HasFailed())
        return fail(kNoStream);
    if (!SendCommand("type i", nullptr) || !ReadReply(200))
        return fail(kStreamFailed);
    uint16_t dataPort = 0;
    if (!SendCommand("pasv", nullptr) || !ReadReply(227) || !ParsePassivePort(dataPort))
        return fail(kStreamFailed);

    CXSocketAddress address;
    if (!DNSResolver::Resolve(m_host.c_str(), dataPort, address))
        return fail(kStreamFailed);
    {
        auto data = std::make_unique<CXStreamTCP>();
        data->Connect(address, 30000);
        data->SetSendTimeout(60000);
        data->SetReceiveTimeout(300000);
        // Reads return what has arrived, so the counter moves with the bytes.
        data->SetFlags(CXStreamTCPState, CXStreamTCPState);
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_data = std::move(data);
        if (NetConnection::GetStatus() != kOK)
            m_data->Close();
        if (!m_data->IsOpen())
            return fail(kStreamFailed);
    }

    if (!SendCommand("size", remotePath) || !ReadReply(213))
        return fail(kRefused);
    int64_t size = 0;
    {
        const char* p = m_reply + 3;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '-' && p[1] == '1')
            size = -1;
        while (*p >= '0' && *p <= '9') {
            if (size > (INT64_MAX - 9) / 10)
                return fail(kStreamFailed);
            size = size * 10 + (*p++ - '0');
        }
    }
    if (size > 0 && m_maxFileBytes != 0 && uint64_t(size) > m_maxFileBytes) {
        VoskLog::LogToCurrent(2, "FTPConnection::Retrieve> the file is larger than allowed; not fetched");
        return fail(kRefused);
    }
    if (size > 0 && !DiskHasRoom(localPath, uint64_t(size) > resumeOffset ? uint64_t(size) - resumeOffset : 0,
                                 m_freeSpaceReserve, "FTPConnection::Retrieve"))
        return fail(kOther);
    bool complete = false;
    if (size != -1) {
        m_bytesExpected.store(size, std::memory_order_relaxed);
        if (resumeOffset >= uint64_t(size))
            complete = true;
    }
    if (!complete) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%llu", static_cast<unsigned long long>(resumeOffset));
        if (resumeOffset && (!SendCommand("rest", offset) || !ReadReply(350)))
            return fail(kStreamFailed);
        if (!SendCommand("retr", remotePath) || !ReadReply(150))
            return fail(kRefused);
        std::vector<uint8_t> buffer(kDataPiece);
        uint64_t received = resumeOffset;
        for (;;) {
            uint64_t want = kDataPiece;
            if (size >= 0 && uint64_t(size) - received < want)
                want = uint64_t(size) - received;
            if (want == 0)
                break;
            const uint64_t got = m_data->ReadBytes(buffer.data(), want);
            if (got > 0) {
                if (file.Write(buffer.data(), got) != got || file.HasFailed())
                    return fail(kNoStream);
                received += got;
                m_bytesReceived.store(int64_t(received), std::memory_order_relaxed);
            }
            if (got == 0)
                break;
            if (size >= 0 && received >= uint64_t(size))
                break;
        }
        if (size < 0 || received < uint64_t(size))
            return fail(NetConnection::GetStatus() == kClosed ? kClosed : kStreamFailed);
    }
    {
        std::unique_ptr<CXStreamTCP> data;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            data = std::move(m_data);
        }
        if (data)
            data->Close();
    }
    if (file.Close() != CXResultOK)
        return fail(kNoStream);
    if (!complete && !ReadReply(226))
        return fail(kStreamFailed);
    return true;
}
