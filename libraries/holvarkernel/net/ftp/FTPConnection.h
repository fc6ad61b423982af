#pragma once

#include "connection/NetConnection.h"

#include <cstdint>
#include <memory>
#include <string>

class CXStreamTCP;

// The FTP client for "ftp" URLs without a proxy: logs in on the control
// stream (the connection's stream), checks whether a pooled connection is
// alive, and retrieves one file per request in image mode over a passive
// data connection, resuming at an offset. The data connection always goes to
// the host the URL names, never to the address a PASV reply announces.
//
// Close may come from another thread (cancellation); the data stream pointer
// changes only under the connection's lock.
class FTPConnection : public NetConnection
{
public:
    FTPConnection(const char* host, uint16_t port);
    ~FTPConnection() override;

    // Sends "quit", then closes the control and data streams (status 5).
    void Close() override;
    // The reply must carry the code; a multi-line reply is followed to its
    // last line.
    bool ReadReply(int expected);
    bool Login(const char* user, const char* password);
    void CheckAlive();
    // The data port from the last reply text.
    bool ParsePassivePort(uint16_t& port) const;
    // A file whose SIZE is above the limit (0: none), or that the local
    // disk has no room for beside the reserve, fails before it is fetched:
    // 4 for the size, 8 for the disk.
    bool Retrieve(const char* remotePath, const char* localPath, uint64_t resumeOffset);
    void SetMaxFileBytes(uint64_t bytes) { m_maxFileBytes = bytes; }
    void SetFreeSpaceReserve(uint64_t bytes) { m_freeSpaceReserve = bytes; }

    const std::string& Host() const { return m_host; }
    uint16_t Port() const { return m_port; }
    bool IsDead() const { return m_dead; }
    const char* Reply() const { return m_reply; }

private:
    // A command argument must not end the command line early.
    bool SendCommand(const char* verb, const char* argument);

    std::unique_ptr<CXStreamTCP> m_data;
    char m_reply[512] = {};
    std::string m_host;
    uint16_t m_port = 0;
    bool m_dead = false;
    uint64_t m_maxFileBytes = 0;
    uint64_t m_freeSpaceReserve = 0;
};
