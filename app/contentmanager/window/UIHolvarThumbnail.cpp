/*
 * Shows one asset picture from either of two sources, chosen by the kind: the thumbnail loader,
 * which is polled, or the image cache, which hands out an event to wait for. Paint and Step both
 * go through Fetch, which does nothing once a picture is held. Paint then picks the picture or a
 * placeholder and records its choice in m_shown, which Step reads to decide whether a repaint is
 * due. SetAsset clears the state of the earlier asset, so the next paint or step starts afresh.
 */
#include "window/UIHolvarThumbnail.h"

#include "thumbnails/ContentThumbnailSource.h"
#include "thumbnails/HolvarContentImages.h"

#include "dbtasks/KOBAssetImageCache.h"
#include "draw/CageGraf.h"
#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"
#include "sync/CXEvent.h"
#include "draw/UIBitmap.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The "primary=" picture a texture's description ("<name>.txt") names: an
// installed texture group holds its textures as descriptions and pictures.
CXString DescribedPicture(const std::vector<uint8_t>& description)
{
    std::istringstream lines(std::string(description.begin(), description.end()));
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a CRLF file on the line, where it would become
        // part of the file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The key matches in any case and needs a value: "Primary=icon.tga" gives "icon.tga",
        // while a bare "primary=" is passed over. The first match wins.
        if (line.size() > 8 && strncasecmp(line.c_str(), "primary=", 8) == 0)
            return CXString(line.c_str() + 8);
    }
    return CXString();
}

} // namespace

UIHolvarThumbnail::Placeholders UIHolvarThumbnail::LoadPlaceholders()
{
    const auto load = [](int32_t entry) -> std::shared_ptr<UIBitmap> {
        CXString file = AssetConfigThumbnailSource::TextureFile(kPlaceholders, entry);
        if (file.IsEmpty())
            return nullptr;
        std::vector<uint8_t> bytes;
        if (!AssetConfigThumbnailSource::ReadInstalledFile(kPlaceholders, file, bytes)) {
            // A texture the asset holds as its description and picture.
            std::vector<uint8_t> description;
            // The suffix is added to the whole name, so "a.texture" is described by
            // "a.texture.txt".
            const CXString described((std::string(file.Text()) + ".txt").c_str());
            if (!file.HasPathExtension("texture") ||
                !AssetConfigThumbnailSource::ReadInstalledFile(kPlaceholders, described, description))
                return nullptr;
            file = DescribedPicture(description);
            // Only a plain name: the picture lies beside its description.
            if (file.IsEmpty() || std::string(file.Text()).find_first_of("/\\") != std::string::npos ||
                !AssetConfigThumbnailSource::ReadInstalledFile(kPlaceholders, file, bytes))
                return nullptr;
        }
        // By now file names whatever the bytes were read from: the entry itself or the picture its
        // description pointed to.
        return HolvarContentImages::DecodePicture(bytes, file);
    };
    // The order follows the struct: entry 0 is missing, entry 1 is pending.
    return Placeholders{load(0), load(1)};
}

UIHolvarThumbnail::UIHolvarThumbnail(HolvarContentImages* loader) : UIHolvarThumbnail(loader, LoadPlaceholders()) {}

UIHolvarThumbnail::UIHolvarThumbnail(HolvarContentImages* loader, Placeholders placeholders)
    : CXTask("UIHolvarThumbnail"), m_loader(loader), m_placeholders(std::move(placeholders))
{
    CXMainTaskHost().Attach(this);
}

UIHolvarThumbnail::~UIHolvarThumbnail()
{
    CXMainTaskHost().Detach(this);
}

HolvarContentImages& UIHolvarThumbnail::Loader() const
{
    return m_loader ? *m_loader : HolvarContentImages::Global();
}

void UIHolvarThumbnail::SetAsset(const KUID& asset, int32_t kind)
{
    if (asset == m_asset && kind == m_kind)
        return;
    m_asset = asset;
    m_kind = kind;
    m_picture.reset();
    m_noImage = false;
    // Zero makes the retry interval count as long past, so the next step may ask for the new asset
    // at once.
    m_lastAsked = 0;
    Invalidate();
}

// True only on the call that obtains the picture; with one already held, or with a null asset, it
// returns false without asking.
bool UIHolvarThumbnail::Fetch()
{
    if (m_picture || m_asset.IsNull())
        return false;
    m_lastAsked = CXUnixTimeMillis();
    if (m_kind != HolvarContentImages::kThumbnailKind)
        return FetchFromImageCache();
    m_picture = Loader().GetThumbnail(m_asset, this);
    return m_picture != nullptr;
}

// Keeps at most one fetch running. If the asset changes meanwhile, the new one is asked for only
// after the old fetch's event is set.
bool UIHolvarThumbnail::FetchFromImageCache()
{
    // A set event means that fetch has ended; dropping it lets the request below be made again,
    // now for the current asset.
    if (m_request && m_request->IsSet())
        m_request.reset();
    if (m_request || m_noImage)
        return false;
    KOBAssetImageCache& images = m_images ? *m_images : KOBAssetImageCache::Global();
    CXAutoReference<HolvarAssetAccessor> files;
    CXString path;
    // There are three outcomes: an event to wait for, an accessor and path to read right now, or
    // neither, which means no image.
    m_request = images.RequestImage(m_asset, m_kind, 0, HolvarContentImages::kThumbnailSize, files, path);
    if (m_request)
        return false;
    // A file at hand, or none: either way no fetch is waited for.
    if (files && !path.IsEmpty()) {
        if (std::unique_ptr<CXStream> stream = files->OpenForReading(path, 0)) {
            const uint64_t size = stream->GetSize();
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            if (size > 0 && stream->ReadBytes(bytes.data(), size) == size)
                m_picture = HolvarContentImages::DecodePicture(bytes, path);
        }
    }
    // A file that is empty, cut short or undecodable counts as no image too. The flag stops
    // further requests until SetAsset clears it.
    m_noImage = m_picture == nullptr;
    return m_picture != nullptr;
}

// For cache kinds the answer is final only when no fetch is running; for thumbnails the loader
// decides.
bool UIHolvarThumbnail::KnownWithoutPicture()
{
    if (m_kind != HolvarContentImages::kThumbnailKind)
        return m_noImage && !m_request;
    return Loader().HasNoPicture(m_asset);
}

void UIHolvarThumbnail::Step()
{
    if (m_kind != HolvarContentImages::kThumbnailKind) {
        // The fetch ended (perhaps one for an earlier asset): ask again now.
        if (m_request && m_request->IsSet() && !m_asset.IsNull()) {
            Fetch();
            // Repaints even if the fetch brought nothing, since the pending placeholder may have
            // to become the missing one.
            Invalidate();
        }
        return;
    }
    // Asked at 5000 ms, the loader is left alone up to 5099 and asked again from 5100 on.
    if (m_picture || m_asset.IsNull() || CXUnixTimeMillis() - m_lastAsked < kRetryMillis)
        return;
    // A picture found, or none: the pending placeholder gives way.
    if (Fetch() || (m_shown == Shown::kPending && Loader().HasNoPicture(m_asset)))
        Invalidate();
}

void UIHolvarThumbnail::Paint(CageGraf& graf)
{
    const CageRect whole = CageRect::Make(0, 0, GetWidth(), GetHeight());
    // Asking before the choice below lets a picture that is already at hand appear in this same
    // paint.
    if (!m_picture)
        Fetch();
    graf.FillRect(whole, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
    // The picture; else, while the loader still looks, the pending placeholder; else the missing one.
    const UIBitmap* shown = nullptr;
    m_shown = Shown::kNothing;
    if (m_picture && m_picture->IsValid()) {
        shown = m_picture.get();
        m_shown = Shown::kPicture;
    } else if (!m_asset.IsNull() && !m_picture && !KnownWithoutPicture()) {
        shown = m_placeholders.pending.get();
        m_shown = shown ? Shown::kPending : Shown::kNothing;
    } else {
        // Reached for a null asset, for one known to have no picture, and for a picture that is
        // held but not valid.
        shown = m_placeholders.missing.get();
        m_shown = shown ? Shown::kMissing : Shown::kNothing;
    }
    if (shown && shown->IsValid())
        graf.DrawBitmap(*shown, whole, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
}
