#pragma once

#include "screenshots/ScreenshotReview.h"

#include <cstdint>
#include <string>

// The screenshot review's real services: the ".jpg" files of the user data's
// "screenshots" folder (in name order), decoded to check they have pixels;
// tile pictures (the tiles' and the preview's) of at most kTileSide on a side, written as 32-bit TGA
// pictures padded to powers of two into the tiles folder (the user cache's
// "screenshot-tiles"; each through a temporary file renamed into place);
// the content database's "screenshots" section; the account's login state
// (logged in with a session; with a stored name and password but no session
// one login attempt is started per user name, pending until it has ended;
// else out); the process's upload thread.
class ScreenshotReviewFolder : public ScreenshotReviewServices
{
public:
    static constexpr int32_t kTileSide = 256;

    // An empty folder means the user data's "screenshots" folder, an empty
    // tiles folder the cache folder's "screenshot-tiles".
    explicit ScreenshotReviewFolder(std::string folder = std::string(), std::string tiles = std::string());

    std::vector<std::string> ListScreenshots() override;
    bool Decodes(const std::string& fileName) override;
    bool Exists(const std::string& fileName) override;
    bool Delete(const std::string& fileName) override;
    TagContainer GetSection() override;
    void SetSection(TagContainer section) override;
    Login GetLogin() override;
    void QueueUpload(const std::string& fileName, const std::string& title, const std::string& tags) override;
    float GetProgress(const std::string& fileName) override;
    bool MakeTile(const std::string& fileName, ScreenshotTile& tile) override;

private:
    std::string Folder() const;
    std::string TileFolder() const;
    std::string m_folder;
    std::string m_tiles;
    uint32_t m_attempt = 0; // 0: none started
    std::string m_attemptUser;
};
