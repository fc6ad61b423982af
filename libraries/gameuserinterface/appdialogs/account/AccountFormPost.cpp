#include "account/AccountFormPost.h"

#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "net/CXURL.h"
#include "system/VoskLog.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> AccountFormPost::DecodeFields(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos)
                fields.emplace_back(Decode(pair), std::string());
            else
                fields.emplace_back(Decode(pair.substr(0, equals)), Decode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

bool AccountFormPost::IsAllowedAddress(const std::string& url)
{
    CXURL parsed;
    parsed.Parse(url.c_str());
    if (!parsed.IsValid())
        return false;
    if (strcasecmp(parsed.scheme, "https") == 0)
        return true;
    if (strcasecmp(parsed.scheme, "http") != 0)
        return false;
    return std::string(parsed.host) == "127.0.0.1" || std::string(parsed.host) == "::1" ||
           strcasecmp(parsed.host, "localhost") == 0;
}

AccountFormPost::AccountFormPost(DownloadManager& manager, const std::string& url, const std::string& body)
    : m_manager(manager)
{
    if (!IsAllowedAddress(url)) {
        // The address is the service's, never a secret: it may be logged.
        VoskLog::LogToCurrent(
            2, ("AccountFormPost::AccountFormPost> refused to send the account form to '" + url + "' without TLS")
                   .c_str());
        return;
    }
    TagContainer form = TagContainer::MakeNew();
    for (const auto& [name, value] : DecodeFields(body))
        if (!name.empty())
            form.SetString(TagContainer::MakeTagName(name.c_str()), Zel::PString(value.c_str()));
    CXURL address;
    address.Parse(url.c_str());
    m_task = m_manager.RequestUpload(address, form);
}

AccountFormPost::~AccountFormPost()
{
    if (!m_task)
        return;
    if (!m_read && m_task->IsDone())
        GetReply(); // removes the reply's file
    m_manager.ReleaseDownload(m_task, false);
    m_task = nullptr;
}

bool AccountFormPost::IsFinished() const
{
    return !m_task || m_task->IsDone();
}

int32_t AccountFormPost::GetError() const
{
    if (!m_task)
        return kRefused;
    return m_task->GetError();
}

std::string AccountFormPost::GetReply() const
{
    if (m_read || !m_task || !m_task->IsDone())
        return m_reply;
    m_read = true;
    std::string path;
    if (!m_task->GetResult(path))
        return m_reply;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        m_reply = text.str();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return m_reply;
}
