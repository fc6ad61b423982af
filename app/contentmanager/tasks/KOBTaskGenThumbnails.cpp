/*
 * Draws preview pictures for a list of assets and stores them in each asset's files and
 * configuration. Run keeps one preview window for the whole job and takes each asset through
 * drawing, changing its "thumbnails" list, writing the files and committing. The pictures pass
 * between these steps as local bitmaps and then as encoded bytes, where an empty vector means
 * nothing to write. An asset that ends with nothing to write, or with a failed write, has its edit
 * reverted, and the loop goes on with the next.
 */
#include "tasks/KOBTaskGenThumbnails.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "streams/CXStream.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Atomic because the factory may be set on one thread and read on the task's. While it is null no
// window can be made, and Run reports that as a renderer failure.
std::atomic<ContentPreviewWindow::Factory> s_factory{nullptr};

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

// Continues behind the inserted value, so text brought in by a value is never expanded again. The
// field must not be empty, or the loop would not end.
void ReplaceField(std::string& text, const std::string& field, const std::string& value)
{
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

// The format must hold exactly one "%d". The buffer is ample for the names used here:
// "thumbnail_2147483647.jpg" has 24 characters. Anything over 63 would be cut off.
std::string Format(const char* format, int32_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The first N from 0 for which the accessor has no file of that name.
int32_t FreeNumber(HolvarAssetAccessor& files, const char* format, const char* extension = nullptr)
{
    for (int32_t n = 0; n < 2147483647; ++n) {
        std::string name = Format(format, n);
        // Tests the file that is really written in place of the name that is listed. For
        // "icon_%d.texture" with ".tga", an existing "icon_0.tga" makes the result 1, although no
        // file is called "icon_0.texture".
        if (extension)
            name = name.substr(0, name.rfind('.')) + extension;
        if (!files.FileExists(CXString(name.c_str())))
            return n;
    }
    return -1;
}

// An empty result counts as a failure. The output is assigned only on success, so a vector that
// came in empty stays empty.
bool Encode(const Zel::Bitmap& bitmap, const char* type, std::vector<uint8_t>& out)
{
    Zel::IOSlaveMemoryDynamic sink;
    if (!Zel::ImageFile::Save(bitmap, sink, type) || sink.GetSize() == 0)
        return false;
    out.assign(sink.Data(), sink.Data() + sink.GetSize());
    return true;
}

bool WriteFile(HolvarAssetAccessor& files, const std::string& name, const void* bytes, size_t size)
{
    std::unique_ptr<CXStream> stream = files.OpenForWriting(CXString(name.c_str()), HolvarStreamModeCreateWrite);
    if (!stream)
        return false;
    // The stream is closed even after a short write, and the result of closing counts as well,
    // since buffered data may fail only then.
    const bool written = stream->Write(bytes, size) == size;
    return stream->Close() == CXResultOK && written;
}

// Whether the installed asset already holds a picture of that size listed in
// its configuration's "thumbnails".
bool HasPicture(const KUID& asset, const TagContainer& config, int32_t width, int32_t height)
{
    const TagContainer pictures = config.GetSoup(Zel::PString("thumbnails"));
    if (pictures.GetTagCount() == 0)
        return false;
    KOBAssetHandle handle;
    // Opened without the edit flag, as this only reads the installed asset.
    if (!KOBAssetHandle::Open(handle, asset, 0, nullptr))
        return false;
    CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
    if (!files)
        return false;
    for (uint64_t i = 0; i < pictures.GetTagCount(); ++i) {
        const TagContainer entry = pictures.GetSoupAt(i);
        const CXString image(entry.GetString(Zel::PString("image")).TextOrEmpty());
        // A matching size is not enough: an entry whose image file is gone counts as missing, so
        // the picture is drawn again.
        if (entry.GetInt(Zel::PString("width"), 0) == width && entry.GetInt(Zel::PString("height"), 0) == height &&
            !image.IsEmpty() && files->FileExists(image))
            return true;
    }
    return false;
}

} // namespace

void ContentPreviewWindow::InstallFactory(Factory factory)
{
    s_factory.store(factory);
}

std::unique_ptr<ContentPreviewWindow> ContentPreviewWindow::Make()
{
    const Factory factory = s_factory.load();
    return factory ? factory() : nullptr;
}

// The set is copied into a vector so that Run can number the assets in its status text.
KOBTaskGenThumbnails::KOBTaskGenThumbnails(const KUIDSet& assets, bool onlyMissing, bool mainThumbnail, bool trainIcon)
    : KOBTaskThread("KOBTaskGenThumbnails"), m_onlyMissing(onlyMissing), m_mainThumbnail(mainThumbnail),
      m_trainIcon(trainIcon)
{
    for (const KUID& kuid : assets)
        m_assets.push_back(kuid);
}

void KOBTaskGenThumbnails::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    // Set before the wait below, which may take a while.
    task->SetStatusText(Localised("$kobtask_repair_blocking_on_engine").c_str());
    std::unique_ptr<ContentPreviewWindow> window = ContentPreviewWindow::Make();
    // Once a window exists, each way out of Run closes it, this one included.
    if (!window || !window->WaitForRendererInit()) {
        task->AddMessage(3, "$gamemain_fail_renderer_msg");
        if (window)
            window->Close();
        return;
    }
    if (!window->InitRenderView()) {
        task->AddMessage(3, "$gamemain_fail_renderer_msg");
        window->Close();
        return;
    }

    // One log serves all assets in turn; it is emptied at the end of each pass.
    ResultsLog assetLog;
    int32_t updated = 0;
    const size_t total = m_assets.size();
    for (size_t n = 0; n < total && !task->IsCancelRequested(); ++n) {
        const KUID& asset = m_assets[n];
        std::string status = Localised("$kobtask_gen_thumbnails_progress");
        ReplaceField(status, "$(KUID)", asset.ToString().TextOrEmpty());
        ReplaceField(status, "$(INDEX)", std::to_string(n + 1));
        ReplaceField(status, "$(COUNT)", std::to_string(total));
        task->SetStatusText(status.c_str());
        // Counts the assets already finished: with four assets the bar shows 0, 0.25, 0.5 and
        // 0.75.
        task->SetProgress(float(n) / float(total));

        TagContainer config;
        // Run works on its own copy, because the picture list is changed below before the
        // configuration is saved.
        config.CopyFrom(KOBGetAssetConfig(asset));
        if (config.GetTagCount() == 0)
            continue;

        // The pictures are drawn before the asset opens for editing: the preview
        // loads the installed asset, which waits while an edit holds it.
        const bool railVehicle = std::string(config.GetString(Zel::PString("kind")).TextOrEmpty()) == "traincar";
        // With m_onlyMissing set, a picture already present in this size is not drawn. The icon
        // follows the same rule at 128 by 64, and only for assets of the kind "traincar".
        const bool drawThumbnail = m_mainThumbnail && !(m_onlyMissing && HasPicture(asset, config, 240, 180));
        const bool drawIcon = m_trainIcon && railVehicle && !(m_onlyMissing && HasPicture(asset, config, 128, 64));
        Zel::Bitmap thumbnailPicture, iconPicture;
        bool drewThumbnail = false, drewIcon = false;
        if (drawThumbnail) {
            // The two pictures differ in size, so the window is resized before each drawing.
            window->SetSize(240, 180);
            drewThumbnail = window->RenderAssetPreview(asset, 0, thumbnailPicture);
        }
        if (drawIcon) {
            window->SetSize(128, 64);
            drewIcon = window->RenderAssetPreview(asset, 1, iconPicture);
        }

        std::vector<uint8_t> thumbnail;
        std::vector<uint8_t> icon;
        std::string thumbnailName;
        std::string iconName;
        {
            // This handle ends with the block, before the asset is opened again for writing the
            // pictures.
            KOBAssetHandle handle;
            CXAutoReference<HolvarAssetAccessor> files;
            if (KOBAssetHandle::Open(handle, asset, kKOBOpenForEdit, &assetLog))
                files = handle.GetAccessor();
            if (files) {
                // Only a picture that was drawn replaces the old one.
                bool makeThumbnail = drewThumbnail;
                bool makeIcon = drewIcon;
                TagContainer pictures = config.GetOrAddSoup(Zel::PString("thumbnails"));
                // The index moves on only when the entry stays. After a removal the next entry has
                // slid into the same place: if entries 0 and 1 are both 240 by 180, removing 0
                // puts the old 1 at index 0, where it is examined next.
                for (uint64_t i = 0; i < pictures.GetTagCount();) {
                    TagContainer entry = pictures.GetSoupAt(i);
                    const int32_t width = entry.GetInt(Zel::PString("width"), 0);
                    const int32_t height = entry.GetInt(Zel::PString("height"), 0);
                    const bool isThumbnail = width == 240 && height == 180;
                    const bool isIcon = width == 128 && height == 64;
                    if ((isThumbnail && makeThumbnail) || (isIcon && makeIcon)) {
                        const CXString image(entry.GetString(Zel::PString("image")).TextOrEmpty());
                        // An existing file is kept and the flag goes off, so no new picture of
                        // this size is made and later entries of that size are left alone.
                        if (m_onlyMissing && !image.IsEmpty() && files->FileExists(image)) {
                            (isThumbnail ? makeThumbnail : makeIcon) = false;
                        } else if (image.IsEmpty() || files->DeleteFile(image, false)) {
                            // Reached only when the entry names no file or its file was deleted.
                            // If the deletion fails, the entry stays listed.
                            pictures.RemoveTag(pictures.GetTagName(i));
                            continue;
                        }
                    }
                    ++i;
                }
                bool added = false;
                if (makeThumbnail) {
                    // The number is picked after the old files are deleted, so a freed
                    // "thumbnail_0.jpg" can be used again.
                    thumbnailName = Format("thumbnail_%d.jpg", FreeNumber(*files, "thumbnail_%d.jpg"));
                    TagContainer entry = TagContainer::MakeNew();
                    entry.SetString(Zel::PString("image"), Zel::PString(thumbnailName.c_str()));
                    entry.SetInt(Zel::PString("width"), 240);
                    entry.SetInt(Zel::PString("height"), 180);
                    pictures.SetSoup(pictures.GetUnusedNumericName(), entry);
                    added = true;
                }
                if (makeIcon) {
                    // The configuration lists the ".texture" name, while the files written later
                    // are the ".tga" and the ".texture.txt" that describes it.
                    iconName = Format("icon_%d.texture", FreeNumber(*files, "icon_%d.texture", ".tga"));
                    TagContainer entry = TagContainer::MakeNew();
                    entry.SetString(Zel::PString("image"), Zel::PString(iconName.c_str()));
                    entry.SetInt(Zel::PString("width"), 128);
                    entry.SetInt(Zel::PString("height"), 64);
                    pictures.SetSoup(pictures.GetUnusedNumericName(), entry);
                    added = true;
                }
                if (added) {
                    // The text form is what the commit reads; a binary copy
                    // beside it would hide the change.
                    if (config.SaveToFile(files.Get(), CXString("config.txt"), "txt"))
                        files->DeleteFile(CXString("config.chump"), false);
                }
                // If neither picture yields any bytes, the step below reverts the edit, and the
                // changed list goes with it.
                if (makeThumbnail)
                    Encode(thumbnailPicture, "jpg", thumbnail);
                if (makeIcon)
                    Encode(iconPicture, "tga", icon);
            }
        }

        KOBAssetHandle handle;
        CXAutoReference<HolvarAssetAccessor> files;
        if (KOBAssetHandle::Open(handle, asset, kKOBOpenForEdit, &assetLog))
            files = handle.GetAccessor();
        if (files && (!thumbnail.empty() || !icon.empty())) {
            bool written = true;
            // The results are joined with "&=", so the remaining files are still tried after a
            // failure, and a single failure is enough to revert the asset.
            if (!thumbnail.empty())
                written &= WriteFile(*files, thumbnailName, thumbnail.data(), thumbnail.size());
            if (!icon.empty()) {
                // "icon_3.texture" gives the stem "icon_3", and from it "icon_3.tga" and
                // "icon_3.texture.txt". The description names the same image for colour and alpha.
                const std::string stem = iconName.substr(0, iconName.rfind(".texture"));
                const std::string tga = stem + ".tga";
                char description[512];
                std::snprintf(description, sizeof description,
                              "Primary=%s\r\nAlpha=%s\r\nAutoMip=none\r\nMipFilter=none\r\nCompression=none\r\n",
                              tga.c_str(), tga.c_str());
                written &= WriteFile(*files, tga, icon.data(), icon.size());
                written &= WriteFile(*files, stem + ".texture.txt", description, std::strlen(description));
            }
            if (written) {
                ++updated;
                KOBCommitAssetEdits(handle, 0, &assetLog, nullptr);
            } else {
                // A half-written set of pictures is not committed.
                handle.Revert(&assetLog, kKOBRevertDiscardEdits | kKOBRevertQuiet);
            }
        } else if (handle.IsValid()) {
            // The asset was opened but has nothing to store, so the edit is dropped instead of
            // being left open.
            handle.Revert(&assetLog, kKOBRevertDiscardEdits | kKOBRevertQuiet);
        }
        // The asset's warnings and errors, in their order.
        assetLog.Lock();
        for (uint32_t i = 0; i < assetLog.GetEntryCount(); ++i) {
            const int32_t level = assetLog.GetEntry(i).level;
            if (level == 2 || level == 3)
                task->Append(assetLog.GetEntry(i));
        }
        assetLog.Unlock();
        // Without this the next asset would report these messages again.
        assetLog.Clear();
    }
    // The summary is written after a cancel too, with the count reached by then.
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetInt(Zel::PString("count"), updated);
    task->AddMessage(4, "$kob_gen_thumbnails_summary", &parameters);
    window->Close();
}
