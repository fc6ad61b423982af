#pragma once

#include "containers/TagContainer.h"
#include "upload/ScreenshotUploadThread.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What the screenshot review needs of the world: the screenshots folder, the
// settings section "screenshots", the account and the upload thread.
// A screenshot's tile picture: a small copy at the top-left corner of a
// picture padded to powers of two, in a file of a folder.
struct ScreenshotTile
{
    std::string folder;
    std::string file;
    int32_t width = 0, height = 0; // the copy's size within the padded picture
};

class ScreenshotReviewServices
{
public:
    enum class Login : int32_t { kPending, kLoggedIn, kLoggedOut };
    virtual ~ScreenshotReviewServices() = default;
    // The ".jpg" files of the folder, in its order.
    virtual std::vector<std::string> ListScreenshots() = 0;
    // Whether the file reads and decodes to pixels.
    virtual bool Decodes(const std::string& fileName) = 0;
    virtual bool Exists(const std::string& fileName) = 0;
    virtual bool Delete(const std::string& fileName) = 0;
    virtual TagContainer GetSection() = 0;
    virtual void SetSection(TagContainer section) = 0;
    virtual Login GetLogin() = 0;
    virtual void QueueUpload(const std::string& fileName, const std::string& title, const std::string& tags) = 0;
    virtual float GetProgress(const std::string& fileName) = 0;
    // The file's tile picture, made from it; false (no picture) when
    // the file does not decode or the tile cannot be written.
    virtual bool MakeTile(const std::string& fileName, ScreenshotTile& tile)
    {
        (void)fileName;
        (void)tile;
        return false;
    }
};

// The state of the screenshot review dialog ("interface/DlgScreenshotReview.txt":
// "LIST", "INTR", "NOSC", "CAPT", "TAGS", "DELT", "UPLD"): the listed files,
// their captions, tags and last upload results, the selection, and what its
// controls show. Upload results arrive on the upload thread (the listener
// part) into a small map under the dialog's own lock, taken out when it
// draws; the upload lock is always taken before that lock, never after.
//
// On closing, each listed file's caption, tags and result are merged into
// the settings section as it is then: entries other writers added meanwhile
// (a capture's tags) and entries of files that did not decode stay; only
// entries of files that are gone from the folder are dropped.
//
// Threads: the world-state thread, but OnUploadResult (the upload thread).
class ScreenshotReview : public ScreenshotUploadThread::Listener
{
public:
    struct Entry
    {
        std::string fileName;
        int32_t uploadResult = -1;
    };
    static constexpr size_t kCaptionLimit = 140, kTagsLimit = 1000;

    explicit ScreenshotReview(ScreenshotReviewServices& services);
    ~ScreenshotReview() override;
    ScreenshotReview(const ScreenshotReview&) = delete;
    ScreenshotReview& operator=(const ScreenshotReview&) = delete;

    void FillList();
    void RefreshState();
    void Select(int32_t index);
    // The edit boxes' texts (cut to their limits).
    void SetCaption(const std::string& text) { m_caption = text.substr(0, kCaptionLimit); }
    void SetTags(const std::string& text) { m_tags = text.substr(0, kTagsLimit); }
    // "UPLD": queues the selected file when logged in; false when the login
    // dialog should open instead.
    bool Upload();
    void ClearUploadResult(const std::string& fileName);
    // "DELT" answered: deletes the selected file when accepted; false when
    // the delete failed (the warning says so).
    bool DeleteSelected(bool accepted);
    // At every draw.
    void TakePendingResults();
    // The selection's upload progress read again (every half second).
    void PollProgress();
    // Merges into the settings section (the dialog closing).
    void Save();

    void OnUploadResult(const std::string& fileName, int32_t result) override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    int32_t GetSelected() const { return m_selected; }
    const std::string& GetCurrentFile() const { return m_currentFile; }
    const std::string& GetCaption() const { return m_caption; }
    const std::string& GetTags() const { return m_tags; }
    int32_t GetUploadResult() const { return m_uploadResult; }
    float GetUploadProgress() const { return m_uploadProgress; }
    ScreenshotReviewServices::Login GetLogin() const { return m_login; }
    bool IsEmpty() const { return m_entries.empty(); }
    bool IsBusy() const { return m_uploadResult == 0 || m_uploadProgress >= 0; }
    bool AreEditsEnabled() const { return !IsEmpty() && !IsBusy(); }
    bool IsUploadEnabled() const { return AreEditsEnabled() && m_login != ScreenshotReviewServices::Login::kPending; }
    // The string-table key of an upload result's text (-1: none).
    static const char* ResultTextKey(int32_t code);
    // String-table keys of "UPLD".
    std::string UploadLabel() const;
    std::string UploadTooltip() const;

private:
    TagContainer EntryOf(const std::string& fileName);
    void StoreEdits();

    ScreenshotReviewServices& m_services;
    TagContainer m_metadata;
    std::vector<Entry> m_entries;
    int32_t m_selected = -1;
    std::string m_currentFile;
    std::string m_caption;
    std::string m_tags;
    int32_t m_uploadResult = -1;
    float m_uploadProgress = -1;
    ScreenshotReviewServices::Login m_login = ScreenshotReviewServices::Login::kLoggedOut;
    std::mutex m_pendingLock; // after the upload lock
    std::map<std::string, int32_t> m_pending;
};

// Where the preview image goes inside "INTR" (left, top, width, height):
// aspect kept, centred, filling INTR's width when the image is relatively
// wider than INTR, else its height.
struct PreviewQuad
{
    float left, top, width, height;
};
PreviewQuad FitPreview(float areaLeft, float areaTop, float areaWidth, float areaHeight, float textureWidth,
                       float textureHeight, float extentX, float extentY);
