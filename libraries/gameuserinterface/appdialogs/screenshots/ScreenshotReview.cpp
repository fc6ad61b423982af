/*
 * Holds the review's working copy of captions, tags and upload results, and merges it back into
 * the settings section on Save. The edit texts belong to the current file: StoreEdits puts them
 * into its metadata entry, and RefreshState reads them back for whatever is selected. Code that
 * changes the selection therefore stores first, then clears the current file name, then refreshes.
 * Upload results cross from the upload thread through the locked pending map and touch the rest of
 * the state only in TakePendingResults.
 */
#include "screenshots/ScreenshotReview.h"

#include <utility>

namespace {

Zel::PString ReviewTag(const char* text)
{
    return TagContainer::MakeTagName(text);
}

std::string ReviewText(const TagContainer& entry, const char* name)
{
    if (!entry.IsAssigned())
        return std::string();
    const Zel::PString text = entry.GetString(ReviewTag(name));
    return text.Text() ? std::string(text.Text()) : std::string();
}

} // namespace

ScreenshotReview::ScreenshotReview(ScreenshotReviewServices& services) : m_services(services)
{
    m_metadata = TagContainer::MakeNew();
    // Results that arrive while the list is still being filled wait in the pending map until
    // TakePendingResults.
    ScreenshotUploadThread::AddListener(this);
    FillList();
    RefreshState();
}

ScreenshotReview::~ScreenshotReview()
{
    // Leaves the upload thread's listeners before the pending map goes.
    ScreenshotUploadThread::RemoveListener(this);
}

// Gives an unassigned container when the file has no entry, which callers test for before they
// write.
TagContainer ScreenshotReview::EntryOf(const std::string& fileName)
{
    const Zel::PString name(fileName.c_str());
    if (m_metadata.GetTagKind(name) != BCSKindSoup)
        return TagContainer();
    return m_metadata.GetSoup(name);
}

void ScreenshotReview::FillList()
{
    const TagContainer section = m_services.GetSection();
    m_metadata = TagContainer::MakeNew();
    m_entries.clear();
    m_selected = -1;
    for (const std::string& file : m_services.ListScreenshots()) {
        // Skipped files get no entry here, so Save leaves their section entries as they are while
        // the files exist.
        if (!ScreenshotUploadThread::IsPlainFileName(file) || !m_services.Decodes(file))
            continue;
        const Zel::PString name(file.c_str());
        TagContainer entry = TagContainer::MakeNew();
        if (section.IsAssigned() && section.GetTagKind(name) == BCSKindSoup)
            entry.CopyFrom(section.GetSoup(name));
        m_metadata.SetSoup(name, entry);
        m_entries.push_back(Entry{file, entry.GetInt(ReviewTag("upload-result"), -1)});
    }
}

void ScreenshotReview::StoreEdits()
{
    if (m_currentFile.empty())
        return;
    TagContainer entry = EntryOf(m_currentFile);
    if (!entry.IsAssigned())
        return;
    entry.SetString(ReviewTag("caption"), Zel::PString(m_caption.c_str()));
    entry.SetString(ReviewTag("tags"), Zel::PString(m_tags.c_str()));
}

// An index out of range clears the selection, but RefreshState then falls back to the first entry
// if there is one.
void ScreenshotReview::Select(int32_t index)
{
    StoreEdits();
    m_selected = index >= 0 && size_t(index) < m_entries.size() ? index : -1;
    m_currentFile.clear(); // the edits are stored: RefreshState reads the new one
    RefreshState();
}

void ScreenshotReview::RefreshState()
{
    // Must come before the texts are read again below, or whatever was typed since the last store
    // would be lost.
    StoreEdits();
    if (m_selected < 0 && !m_entries.empty())
        m_selected = 0;
    if (m_selected < 0) {
        m_currentFile.clear();
        m_caption.clear();
        m_tags.clear();
        m_uploadProgress = -1;
        m_uploadResult = -1;
    } else {
        const Entry& entry = m_entries[size_t(m_selected)];
        m_currentFile = entry.fileName;
        m_uploadResult = entry.uploadResult;
        const TagContainer meta = EntryOf(m_currentFile);
        m_caption = ReviewText(meta, "caption");
        m_tags = ReviewText(meta, "tags");
        m_uploadProgress = m_services.GetProgress(m_currentFile);
    }
    m_login = m_services.GetLogin();
}

const char* ScreenshotReview::ResultTextKey(int32_t code)
{
    switch (code) {
    case -1:
        return "";
    case 0:
        return "$dlg_screenshot_upload_success";
    case 6:
        return "$dlg_screenshot_upload_err_local";
    case 105:
        return "$dlg_screenshot_upload_err_auth";
    case 106:
        return "$dlg_screenshot_upload_err_maintenance";
    default:
        // Codes without a case of their own split at 100: 42 is a transport error, 250 an internal
        // one.
        return code < 100 ? "$dlg_screenshot_upload_err_transport" : "$dlg_screenshot_upload_err_internal";
    }
}

std::string ScreenshotReview::UploadLabel() const
{
    if (m_login != ScreenshotReviewServices::Login::kLoggedIn)
        return "$dlg_screenshot_login";
    // Both -1 (no result) and 0 (success) give the plain upload label; only an error code offers a
    // retry.
    return m_uploadResult < 1 ? "$dlg_screenshot_upload" : "$dlg_screenshot_retry";
}

std::string ScreenshotReview::UploadTooltip() const
{
    return m_login == ScreenshotReviewServices::Login::kLoggedIn ? "$dlg_screenshot_upload_tt"
                                                                 : "$dlg_screenshot_login_tt";
}

// False means just one thing, that a login is needed. A disabled button answers true, so no login
// dialog opens for an empty list, a busy file or a pending login.
bool ScreenshotReview::Upload()
{
    if (!IsUploadEnabled())
        return true;
    if (m_login != ScreenshotReviewServices::Login::kLoggedIn)
        return false;
    StoreEdits();
    m_services.QueueUpload(m_currentFile, m_caption, m_tags);
    // Drops the old error once the file is queued; the refresh inside also reads the new upload's
    // progress.
    ClearUploadResult(m_currentFile);
    return true;
}

void ScreenshotReview::ClearUploadResult(const std::string& fileName)
{
    TagContainer entry = EntryOf(fileName);
    // The tag is removed rather than set to -1, because Save tests for its presence and then
    // removes it from the section as well.
    if (entry.IsAssigned())
        entry.RemoveTag(ReviewTag("upload-result"));
    m_uploadResult = -1;
    for (Entry& listed : m_entries)
        if (listed.fileName == fileName)
            listed.uploadResult = -1;
    RefreshState();
}

// The file goes first: if that fails, the section, the metadata and the list stay as they were.
bool ScreenshotReview::DeleteSelected(bool accepted)
{
    if (!accepted || m_selected < 0)
        return true;
    const std::string file = m_entries[size_t(m_selected)].fileName;
    if (!m_services.Delete(file))
        return false;
    TagContainer section = m_services.GetSection();
    const Zel::PString name(file.c_str());
    if (section.IsAssigned() && section.HasTag(name)) {
        section.RemoveTag(name);
        m_services.SetSection(section);
    }
    m_metadata.RemoveTag(name);
    // With no current file, the refresh below has nowhere to store the deleted screenshot's texts.
    m_currentFile.clear();
    const int32_t at = m_selected;
    m_entries.erase(m_entries.begin() + at);
    m_selected = -1;
    // The next screenshot moves into the freed place; after deleting the last one, the one before
    // it is taken. Of three entries, deleting index 0 selects 0 and deleting index 2 selects 1.
    if (!m_entries.empty())
        m_selected = size_t(at) < m_entries.size() ? at : at - 1;
    RefreshState();
    return true;
}

// Runs on the upload thread, so it touches nothing but the pending map. A second result for the
// same file before the next take replaces the first.
void ScreenshotReview::OnUploadResult(const std::string& fileName, int32_t result)
{
    std::lock_guard<std::mutex> hold(m_pendingLock);
    m_pending[fileName] = result;
}

void ScreenshotReview::TakePendingResults()
{
    std::map<std::string, int32_t> taken;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        // Swapping keeps the lock short: the metadata and service calls below run without it, so
        // the upload thread is not held up by them.
        taken.swap(m_pending);
    }
    for (const auto& [file, result] : taken) {
        TagContainer entry = EntryOf(file);
        // A result for a file deleted meanwhile finds no entry and is dropped.
        if (entry.IsAssigned())
            entry.SetInt(ReviewTag("upload-result"), result);
        for (Entry& listed : m_entries)
            if (listed.fileName == file)
                listed.uploadResult = result;
        if (file == m_currentFile) {
            m_uploadResult = result;
            RefreshState();
        }
    }
}

void ScreenshotReview::PollProgress()
{
    // Unlike RefreshState, this leaves the edit texts and the login state alone.
    m_uploadProgress = m_currentFile.empty() ? -1.0f : m_services.GetProgress(m_currentFile);
}

void ScreenshotReview::Save()
{
    StoreEdits();
    // Read afresh instead of kept from FillList, so the merge starts from what the section holds
    // now.
    TagContainer section = m_services.GetSection();
    if (!section.IsAssigned() || section.IsNull())
        section = TagContainer::MakeNew();
    for (const Entry& listed : m_entries) {
        const TagContainer mine = EntryOf(listed.fileName);
        if (!mine.IsAssigned())
            continue;
        TagContainer entry = section.GetOrAddSoup(Zel::PString(listed.fileName.c_str()));
        entry.SetString(ReviewTag("caption"), Zel::PString(ReviewText(mine, "caption").c_str()));
        entry.SetString(ReviewTag("tags"), Zel::PString(ReviewText(mine, "tags").c_str()));
        const int32_t result = mine.GetInt(ReviewTag("upload-result"), -1);
        if (mine.HasTag(ReviewTag("upload-result")))
            entry.SetInt(ReviewTag("upload-result"), result);
        else
            entry.RemoveTag(ReviewTag("upload-result"));
    }
    // Only entries of files that are gone are dropped.
    std::vector<Zel::PString> gone;
    // Names are gathered first and removed afterwards, because the section must not change while
    // it is walked by index.
    for (uint64_t i = 0; i < section.GetTagCount(); ++i) {
        const Zel::PString name = section.GetTagName(i);
        if (name.Text() && !m_services.Exists(name.Text()))
            gone.push_back(name);
    }
    for (const Zel::PString& name : gone)
        section.RemoveTag(name);
    m_services.SetSection(section);
}

// The extents are the fraction of the texture the image covers, so padding does not distort the
// shape. A 1024 x 1024 texture with extents 1 and 0.5625 holds a 1024 x 576 image; in a 400 x 300
// area it becomes 400 x 225, moved down 37.5. A 512 x 1024 image there becomes 150 x 300, moved
// right 125.
PreviewQuad FitPreview(float areaLeft, float areaTop, float areaWidth, float areaHeight, float textureWidth,
                       float textureHeight, float extentX, float extentY)
{
    const float imageWidth = textureWidth * extentX;
    const float imageHeight = textureHeight * extentY;
    // Guards the divisions below; the caller gets a quad of zero size at the area's corner.
    if (imageWidth <= 0 || imageHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return PreviewQuad{areaLeft, areaTop, 0, 0};
    const float aspect = imageHeight / imageWidth;
    // Against the area's own aspect, so no image overflows it.
    if (aspect <= areaHeight / areaWidth) {
        const float height = areaWidth * aspect;
        return PreviewQuad{areaLeft, areaTop + (areaHeight - height) / 2, areaWidth, height};
    }
    const float width = areaHeight / aspect;
    return PreviewQuad{areaLeft + (areaWidth - width) / 2, areaTop, width, areaHeight};
}
