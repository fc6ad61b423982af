/*
 * Turns a raw RGB picture into a JPEG in the screenshots folder and records it in the settings
 * section. Capture drives the work: Encode fills a memory buffer, Store puts those bytes on disk
 * and reports the name it really got, and that name then keys the section entry and the upload.
 * Each step runs only if the one before succeeded, so a failure leaves the section and the upload
 * queue untouched and comes back as error text in the result.
 */
#include "screenshots/ScreenshotCapture.h"

#include "screenshots/ScreenshotReview.h"

#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// The picture as the JPEG writer takes it (RGB24, top row first).
bool Encode(const ScreenshotCapture::Picture& picture, Zel::IOSlaveMemoryDynamic& out)
{
    Zel::Bitmap bitmap;
    if (!bitmap.Create(Zel::Size{picture.width, picture.height}, 0, Zel::Bitmap::RGB24, nullptr, 0))
        return false;
    // Source rows are tightly packed, so 1920 pixels take 5760 bytes. The size_t arithmetic keeps
    // the row offsets of big pictures from overflowing 32 bits.
    const size_t row = size_t(picture.width) * 3;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.rgb + size_t(y) * row;
        uint8_t* to = bitmap.Row(y);
        // The bitmap's bytes run blue, green, red.
        for (int32_t x = 0; x < picture.width; ++x) {
            to[x * 3 + 0] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3 + 0];
        }
    }
    // An empty buffer counts as failure too, so Store is not handed zero bytes.
    return Zel::ImageFile::WriteJPEG(bitmap, out) && out.Data() && out.GetSize() > 0;
}

// Writes the bytes beside the folder's name for them, then moves them in
// under the first free name: nothing half-written is ever seen, and no
// earlier screenshot is replaced.
bool Store(const std::string& folder, const std::string& wanted, Zel::IOSlaveMemoryDynamic& bytes,
           std::string& stored, std::string& error)
{
    std::error_code made;
    // The error code is not looked at here: if the folder can't be made, opening the stream below
    // fails and reports it.
    std::filesystem::create_directories(folder, made);
    const std::string stem = wanted.substr(0, wanted.size() - 4);
    const CXString temporary =
        CXFileSystem::TemporaryPathFor(CXString((folder + "/" + stem).c_str()), ".capture-", ".part");
    {
        std::ofstream out(temporary.Text(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.Data()), std::streamsize(bytes.GetSize()));
        // Flushing before the check brings out write errors, such as a full disk, that buffering
        // would hide until close.
        out.flush();
        if (!out.good()) {
            out.close();
            ::unlink(temporary.Text());
            error = "the screenshot could not be written into " + folder;
            return false;
        }
    }
    // Tries the wanted name, then "-2" up to "-99". Only a name already taken leads to the next
    // try; another failure ends the loop, since a new name would not cure it.
    for (int32_t n = 1; n <= 99; ++n) {
        const std::string name = n == 1 ? wanted : stem + "-" + std::to_string(n) + ".jpg";
        const CXResult moved = CXFileSystem::Move(CXString((folder + "/" + name).c_str()), temporary);
        if (moved == CXResultOK) {
            stored = name;
            return true;
        }
        if (moved != CXResultAlreadyExists)
            break;
    }
    ::unlink(temporary.Text());
    error = "the screenshot could not be moved into " + folder;
    return false;
}

} // namespace

// tm_year counts from 1900 and tm_mon from 0, so 130, 4, 7 at 9:05:03 gives "2030-05-07
// 090503.jpg". Store cuts the last four characters to get the stem, so the extension must stay
// that long.
std::string ScreenshotCapture::FileNameFor(const std::tm& local)
{
    char name[64];
    std::snprintf(name, sizeof name, "%d-%02d-%02d %02d%02d%02d.jpg", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

std::string ScreenshotCapture::TagsFor(const std::vector<std::string>& subjects, bool complex)
{
    std::string tags;
    for (const std::string& subject : subjects) {
        if (subject.empty())
            continue;
        // Tests the text built so far, not the index, so skipped subjects leave no stray comma:
        // "", "Harbour", "Night" gives "Harbour, Night", or just "Harbour" when not complex.
        if (!tags.empty())
            tags += ", ";
        tags += subject;
        if (!complex)
            break;
    }
    return tags;
}

ScreenshotCapture::Result ScreenshotCapture::Capture(ScreenshotReviewServices& services, const std::string& folder,
                                                     const Picture& picture, const std::tm& local,
                                                     const std::vector<std::string>& subjects, const Options& options)
{
    Result result;
    if (folder.empty()) {
        result.error = "there is no screenshots folder";
    } else if (picture.width <= 0 || picture.height <= 0 || !picture.rgb) {
        result.error = "there is no picture to capture";
    } else {
        Zel::IOSlaveMemoryDynamic bytes;
        if (!Encode(picture, bytes))
            result.error = "the picture could not be encoded as JPEG";
        else
            result.written = Store(folder, FileNameFor(local), bytes, result.file, result.error);
    }
    if (!result.written) {
        Zel::LogError("ScreenshotCapture::Capture> %s", result.error.c_str());
        return result;
    }
    const std::string tags = TagsFor(subjects, options.complexTags);
    TagContainer section = services.GetSection();
    if (!section.IsAssigned() || section.IsNull())
        section = TagContainer::MakeNew();
    // Keyed by the stored name, which may carry a "-2" suffix, so an earlier capture's entry is
    // not overwritten.
    TagContainer entry = section.GetOrAddSoup(Zel::PString(result.file.c_str()));
    entry.SetString(TagContainer::MakeTagName("tags"), Zel::PString(tags.c_str()));
    services.SetSection(section);
    if (options.alwaysUpload)
        services.QueueUpload(result.file, std::string(), tags);
    result.openReview = options.alwaysReview;
    Zel::LogProgress("ScreenshotCapture::Capture> %s", result.file.c_str());
    return result;
}
