#include "screenshots/ScreenshotReviewFolder.h"

#include "account/ZorviaLogin.h"
#include "folders/KOBDatabaseFolders.h"
#include "image/ZelBitmap.h"
#include "index/AssetIndex.h"
#include "io/ZelMemoryBuffer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

ScreenshotReviewFolder::ScreenshotReviewFolder(std::string folder) : m_folder(std::move(folder)) {}

std::string ScreenshotReviewFolder::Folder() const
{
    if (!m_folder.empty())
        return m_folder;
    const CXString folder = KOBGetScreenshotsFolder();
    return std::string(folder.View());
}

std::vector<std::string> ScreenshotReviewFolder::ListScreenshots()
{
    std::vector<std::string> files;
    const std::string folder = Folder();
    std::error_code error;
    if (folder.empty())
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || name.size() < 5 ||
            strcasecmp(name.c_str() + name.size() - 4, ".jpg") != 0)
            continue;
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ScreenshotReviewFolder::Decodes(const std::string& fileName)
{
    if (!ScreenshotUploadThread::IsPlainFileName(fileName))
        return false;
    std::ifstream in(Folder() + "/" + fileName, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    if (bytes.empty() || bytes.size() > Zel::MemoryBuffer::MaxStreamBytes)
        return false;
    Zel::MemoryBuffer buffer;
    if (!buffer.Wrap(bytes.data(), uint32_t(bytes.size())))
        return false;
    Zel::Bitmap bitmap;
    return bitmap.LoadFromMemory(buffer, fileName.c_str()) && bitmap.Width() > 0 && bitmap.Height() > 0;
}

bool ScreenshotReviewFolder::Exists(const std::string& fileName)
{
    std::error_code error;
    return ScreenshotUploadThread::IsPlainFileName(fileName) &&
           std::filesystem::is_regular_file(Folder() + "/" + fileName, error);
}

bool ScreenshotReviewFolder::Delete(const std::string& fileName)
{
    return ScreenshotUploadThread::IsPlainFileName(fileName) && ::unlink((Folder() + "/" + fileName).c_str()) == 0;
}

TagContainer ScreenshotReviewFolder::GetSection()
{
    return KOBGetSettingsSection("screenshots");
}

void ScreenshotReviewFolder::SetSection(TagContainer section)
{
    KOBSetSettingsSection("screenshots", std::move(section));
}

ScreenshotReviewServices::Login ScreenshotReviewFolder::GetLogin()
{
    std::string user, password, cookie;
    ZorviaLogin::GetCredentials(user, password, cookie);
    const bool hasPassword = !password.empty();
    password.assign(password.size(), '\0');
    if (!user.empty() && !cookie.empty())
        return Login::kLoggedIn;
    if (user.empty() || !hasPassword)
        return Login::kLoggedOut;
    // A stored pair without a session: one attempt per user name, pending
    // until it has ended.
    if (m_attempt == 0 || m_attemptUser != user) {
        m_attempt = ZorviaLogin::RequestLoginAttempt();
        m_attemptUser = user;
        return Login::kPending;
    }
    if (!ZorviaLogin::IsAttemptComplete(m_attempt))
        return Login::kPending;
    ZorviaLogin::GetCredentials(user, password, cookie);
    password.assign(password.size(), '\0');
    return !user.empty() && !cookie.empty() ? Login::kLoggedIn : Login::kLoggedOut;
}

void ScreenshotReviewFolder::QueueUpload(const std::string& fileName, const std::string& title,
                                         const std::string& tags)
{
    ScreenshotUploadThread::QueueUpload(fileName, title, tags);
}

float ScreenshotReviewFolder::GetProgress(const std::string& fileName)
{
    return ScreenshotUploadThread::GetProgress(fileName);
}
