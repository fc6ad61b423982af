#pragma once

#include "screenshots/ScreenshotReview.h"

#include <cstdint>
#include <string>

// The screenshot review's real services: the ".jpg" files of the user data's
// "screenshots" folder (in name order), decoded to check they have pixels;
// the content database's "screenshots" section; the account's login state
// (logged in with a session; with a stored name and password but no session
// one login attempt is started per user name, pending until it has ended;
// else out); the process's upload thread.
class ScreenshotReviewFolder : public ScreenshotReviewServices
{
public:
    // An empty folder means the user data's "screenshots" folder.
    explicit ScreenshotReviewFolder(std::string folder = std::string());

    std::vector<std::string> ListScreenshots() override;
    bool Decodes(const std::string& fileName) override;
    bool Exists(const std::string& fileName) override;
    bool Delete(const std::string& fileName) override;
    TagContainer GetSection() override;
    void SetSection(TagContainer section) override;
    Login GetLogin() override;
    void QueueUpload(const std::string& fileName, const std::string& title, const std::string& tags) override;
    float GetProgress(const std::string& fileName) override;

private:
    std::string Folder() const;
    std::string m_folder;
    uint32_t m_attempt = 0; // 0: none started
    std::string m_attemptUser;
};
