/*
 * Backs the screenshot review with real files, the settings section, the account login and the
 * upload thread. The decode, exist, delete and tile calls test a file name with IsPlainFileName
 * before joining it to the folder, so a name cannot lead elsewhere on the disk. Decodes and
 * MakeTile read pictures through the same helper and so agree on what counts as readable. Both
 * folders are worked out again at each call; what is remembered between calls is the login
 * attempt, whose state GetLogin reports anew each time it is polled.
 */
#include "screenshots/ScreenshotReviewFolder.h"

#include "account/ZorviaLogin.h"
#include "folders/KOBDatabaseFolders.h"
#include "image/ZelBitmap.h"
#include "index/AssetIndex.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <strings.h>
#include <unistd.h>

namespace {

// The file's picture, read whole and decoded by its name.
bool ReadPicture(const std::string& path, const std::string& fileName, Zel::Bitmap& bitmap)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    // Refused before the size is cast to uint32_t for the buffer.
    if (bytes.empty() || bytes.size() > Zel::MemoryBuffer::MaxStreamBytes)
        return false;
    Zel::MemoryBuffer buffer;
    if (!buffer.Wrap(bytes.data(), uint32_t(bytes.size())))
        return false;
    // MakeTile divides by both sides, so a picture decoded to zero width or height has to count as
    // unreadable.
    return bitmap.LoadFromMemory(buffer, fileName.c_str()) && bitmap.Width() > 0 && bitmap.Height() > 0;
}

// Doubles from 1 until the size is reached: 144 gives 256, 256 stays 256, and 1 or less gives 1.
// Tile sides are at most kTileSide, far below where the shift would overflow.
int32_t PowerOfTwoAtLeast(int32_t size)
{
    int32_t padded = 1;
    while (padded < size)
        padded <<= 1;
    return padded;
}

} // namespace

ScreenshotReviewFolder::ScreenshotReviewFolder(std::string folder, std::string tiles)
    : m_folder(std::move(folder)), m_tiles(std::move(tiles))
{
}

std::string ScreenshotReviewFolder::TileFolder() const
{
    // An empty result means there is no cache folder; MakeTile then gives up instead of writing to
    // a path at the root.
    if (!m_tiles.empty())
        return m_tiles;
    const CXString cache = KOBGetCacheFolder();
    return cache.IsEmpty() ? std::string() : std::string(cache.View()) + "/screenshot-tiles";
}

// Shrinks the picture by averaging, pads it and writes it out. The tile is filled in only after
// the rename has worked, so on false the caller's tile is unchanged.
bool ScreenshotReviewFolder::MakeTile(const std::string& fileName, ScreenshotTile& tile)
{
    const std::string folder = TileFolder();
    Zel::Bitmap picture;
    // The last test makes sure there is a row converter for the picture's format, as it is called
    // for every row below.
    if (folder.empty() || !ScreenshotUploadThread::IsPlainFileName(fileName) ||
        !ReadPicture(Folder() + "/" + fileName, fileName, picture) || !picture.RowToARGB())
        return false;
    // The copy keeps the picture's shape, its longer side kTileSide (never enlarged).
    const int32_t w = picture.Width(), h = picture.Height();
    const int32_t longer = std::max(w, h);
    // A 1920 by 1080 picture becomes 256 by 144 (1080 * 256 / 1920). The product is taken in 64
    // bits, and the minimum of 1 keeps a very flat picture from losing a side: 4000 by 5 would
    // otherwise get height 0.
    const int32_t tw = longer <= kTileSide ? w : std::max(1, int32_t(int64_t(w) * kTileSide / longer));
    const int32_t th = longer <= kTileSide ? h : std::max(1, int32_t(int64_t(h) * kTileSide / longer));
    const int32_t pw = PowerOfTwoAtLeast(tw), ph = PowerOfTwoAtLeast(th);
    // Each texel the mean of the source pixels it covers; the padding clear.
    std::vector<uint32_t> row(size_t(w), 0);
    // One sum per colour channel and texel, in 64 bits so that a large source cannot overflow it.
    std::vector<uint64_t> sums(size_t(tw) * size_t(th) * 4, 0);
    std::vector<uint32_t> counts(size_t(tw) * size_t(th), 0);
    for (int32_t y = 0; y < h; ++y) {
        picture.RowToARGB()(row.data(), picture.Row(y), w);
        // Rounds down, so the last row stays inside the tile: of 1080 rows onto 144, rows 0 to 7
        // fall on 0, row 8 on 1 and row 1079 on 143. Columns are mapped the same way.
        const int32_t ty = int32_t(int64_t(y) * th / h);
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(ty) * size_t(tw) + size_t(int64_t(x) * tw / w);
            for (int32_t c = 0; c < 4; ++c)
                sums[at * 4 + size_t(c)] += (row[size_t(x)] >> (8 * c)) & 0xFFu;
            ++counts[at];
        }
    }
    Zel::Bitmap copy;
    if (!copy.Create(Zel::Size{pw, ph}, 0, Zel::Bitmap::ARGB32, nullptr, 0))
        return false;
    for (int32_t y = 0; y < ph; ++y) {
        uint8_t* out = copy.Row(y);
        for (int32_t x = 0; x < pw; ++x) {
            // Stays 0 outside the picture's part, so the padding is written as transparent black
            // and does not depend on what Create leaves there.
            uint32_t texel = 0;
            if (x < tw && y < th) {
                const size_t at = size_t(y) * size_t(tw) + size_t(x);
                // The tile is no larger than the picture, so each texel has at least one source
                // pixel; the minimum only guards the division.
                const uint32_t n = std::max<uint32_t>(1, counts[at]);
                for (int32_t c = 0; c < 4; ++c)
                    texel |= uint32_t(sums[at * 4 + size_t(c)] / n) << (8 * c);
            }
            // Blue, green, red, alpha: the colour's bytes from the lowest.
            for (int32_t c = 0; c < 4; ++c)
                out[size_t(x) * 4 + size_t(c)] = uint8_t(texel >> (8 * c));
        }
    }
    // Cuts the four characters of the extension, so "a.jpg" is saved as "a.tga".
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    const std::string name = stem + ".tga";
    Zel::IOSlaveMemoryDynamic bytes;
    if (!copy.Save(bytes, name.c_str()) || !bytes.Data())
        return false;
    std::error_code error;
    // The error is not looked at: if the folder could not be made, opening the temporary file
    // fails and the write check below returns false.
    std::filesystem::create_directories(folder, error);
    const std::string target = folder + "/" + name;
    const std::string temporary = target + ".tmp";
    {
        // The stream lives in its own block so that it is flushed and closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.Data()), std::streamsize(bytes.GetSize()));
        if (!out.good()) {
            out.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // The temporary file lies in the same folder, so the rename stays on one file system and
    // replaces an older tile in one step; a reader finds the old tile or the new one.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    tile.folder = folder;
    tile.file = name;
    // The size of the picture's part, not of the padded file: 256 by 144 inside 256 by 256.
    // Whoever draws the tile needs it to leave the padding out.
    tile.width = tw;
    tile.height = th;
    return true;
}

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
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // At least one character must stand before the extension; the length test also keeps the
        // subtraction from wrapping. Case is ignored, so ".JPG" counts too.
        if (!entry.is_regular_file(error) || name.size() < 5 ||
            strcasecmp(name.c_str() + name.size() - 4, ".jpg") != 0)
            continue;
        files.push_back(name);
    }
    // Directory order is unspecified. The sort compares bytes, so capitals come before small
    // letters.
    std::sort(files.begin(), files.end());
    return files;
}

// Costs a full read and decode, as the bitmap is dropped again.
bool ScreenshotReviewFolder::Decodes(const std::string& fileName)
{
    Zel::Bitmap bitmap;
    return ScreenshotUploadThread::IsPlainFileName(fileName) && ReadPicture(Folder() + "/" + fileName, fileName, bitmap);
}

bool ScreenshotReviewFolder::Exists(const std::string& fileName)
{
    std::error_code error;
    return ScreenshotUploadThread::IsPlainFileName(fileName) &&
           std::filesystem::is_regular_file(Folder() + "/" + fileName, error);
}

// False also when the file was already gone. The tile made from it is left in place.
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
    // Only whether a password is stored matters here, so its characters are overwritten once that
    // is known.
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
    // The end of an attempt does not tell whether it worked. The credentials are read again, and a
    // cookie in them means a session.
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
