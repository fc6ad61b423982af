#pragma once

#include "account/AccountServices.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DownloadManager;
class DownloadTask;

// The account-creation request as the download manager carries it: the
// form's fields (an "a=1&b=2" body with percent-encoded values) go as a
// multipart POST, never in the address, never into the download cache's
// index. Only HTTPS leaves the machine: a plain "http" address is taken
// only for the loopback host (a local service or a test's server).
//
// The reply is read once, on the first GetReply after the request
// finished, and its file is removed at once; the task is released when
// the request goes.
//
// Threads: the owner's (the world-state thread) for every call; the
// download runs on the manager's thread.
class AccountFormPost : public RegistrationRequest
{
public:
    // Error of a request that was refused before it started (a plain-text
    // address to another machine, or the manager shutting down).
    static constexpr int32_t kRefused = 9;

    AccountFormPost(DownloadManager& manager, const std::string& url, const std::string& body);
    ~AccountFormPost() override;
    AccountFormPost(const AccountFormPost&) = delete;
    AccountFormPost& operator=(const AccountFormPost&) = delete;

    bool IsFinished() const override;
    int32_t GetError() const override;
    std::string GetReply() const override;

    bool IsStarted() const { return m_task != nullptr; }
    // "a=1&b=%26" into its decoded fields, in order.
    static std::vector<std::pair<std::string, std::string>> DecodeFields(const std::string& body);
    // https to anywhere, http only to 127.0.0.1, ::1 or localhost.
    static bool IsAllowedAddress(const std::string& url);

private:
    DownloadManager& m_manager;
    DownloadTask* m_task = nullptr;
    mutable bool m_read = false;
    mutable std::string m_reply;
};
