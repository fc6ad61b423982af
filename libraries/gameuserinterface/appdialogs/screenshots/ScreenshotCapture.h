#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class ScreenshotReviewServices;

// A screenshot taken of the 3-D view: written as a JPEG into the screenshots
// folder under its local time ("2027-01-01 024512.jpg"), its tags put into
// the settings section "screenshots", queued for upload with an empty title
// when the user always uploads, and the review wanted when the user always
// reviews (the caller opens it: only it knows the window system).
//
// The file appears whole or not at all (written beside it, then moved into
// place), and an earlier screenshot is never replaced: a second capture in
// the same second takes the next free name ("... 024512-2.jpg").
//
// Threads: the caller's (the world's); the settings section is read and
// written through the services, which must not wait on this thread.
class ScreenshotCapture
{
public:
    // The user's choices (group "screenshot"), with their defaults.
    struct Options
    {
        bool alwaysReview = false; // "always-review"
        bool alwaysUpload = false; // "always-upload"
        bool complexTags = true;   // "complex-tags"
    };
    // The picture, width x height x 3 bytes (red, green, blue), top row first.
    struct Picture
    {
        int32_t width = 0;
        int32_t height = 0;
        const uint8_t* rgb = nullptr;
    };
    struct Result
    {
        bool written = false;
        std::string file;      // the name in the folder
        bool openReview = false;
        std::string error;     // why nothing was written
    };

    // The name a capture at that local time is given.
    static std::string FileNameFor(const std::tm& local);
    // The tags of a new screenshot: simple tags are the first subject (what
    // was shown: the session or route), complex ones every subject, joined
    // by ", "; empty subjects are left out.
    static std::string TagsFor(const std::vector<std::string>& subjects, bool complex);

    // folder: where screenshots live (made when missing). subjects: as TagsFor.
    static Result Capture(ScreenshotReviewServices& services, const std::string& folder, const Picture& picture,
                          const std::tm& local, const std::vector<std::string>& subjects, const Options& options);
};
