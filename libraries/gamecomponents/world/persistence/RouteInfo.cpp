/*
 * Keeps the loaded route's descriptive record in step with its spec. Reset gives the record of a
 * route without a spec, and FillFromSpec overwrites it from one. FillFromSpec leaves regionSpec
 * alone and falls back on the scale and units already held, so a caller that wants the defaults
 * runs Reset first.
 */
#include "persistence/RouteInfo.h"

#include "persistence/W2Thumbnails.h"
#include "spec/MarrowinSpec.h"

namespace RouteInfoText {

// A tag whose text pointer is null becomes the empty string.
CXString Text(const TagContainer& config, const char* tag)
{
    const Zel::PString text = config.GetString(Zel::PString(tag));
    return CXString(text.Text() ? text.Text() : "");
}

} // namespace RouteInfoText

void RouteInfo::Reset()
{
    name = CXString();
    description = CXString();
    workingScale = 1;
    workingUnits = 0;
    config = TagContainer::MakeNew();
    config.SetString(Zel::PString("category-region"), Zel::PString("00"));
    config.SetString(Zel::PString("category-era"), Zel::PString("2010s"));
    water = KUID::Null();
    region = KUID::Null();
    regionSpec.Release();
    thumbnailKey = CXString();
    thumbnailWidth = thumbnailHeight = 0;
    thumbnailPixels.clear();
    thumbnailChanged = false;
}

void RouteInfo::FillFromSpec(const MarrowinSpec& spec)
{
    const TagContainer& source = spec.GetConfig();
    name = RouteInfoText::Text(source, "username");
    description = RouteInfoText::Text(source, "description");
    // A missing tag keeps the value from before the call: after Reset that is 1 for the scale and
    // 0 for the units.
    workingScale = int32_t(source.GetNumber(Zel::PString("workingscale"), float(workingScale)));
    workingUnits = int32_t(source.GetNumber(Zel::PString("workingunits"), float(workingUnits)));
    // Copying into a new container lets the record's configuration change without touching the
    // spec's own.
    config = TagContainer::MakeNew();
    config.CopyFrom(source);
    water = source.GetAsKUID(Zel::PString("water"), KUID::Null());
    region = source.GetAsKUID(Zel::PString("region"), KUID::Null());
    // The picture of the first entry whose file reads; its name is the key a
    // later save rewrites.
    thumbnailKey = CXString();
    thumbnailWidth = thumbnailHeight = 0;
    thumbnailPixels.clear();
    thumbnailChanged = false;
    HolvarAssetAccessor* accessor = spec.GetAccessor();
    const TagContainer thumbnails = source.GetSoup(Zel::PString("thumbnails"));
    // Without an accessor no picture can be read, so a count of 0 skips the loop and leaves the
    // picture empty.
    const uint64_t count = accessor ? thumbnails.GetTagCount() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        W2Thumbnails::PixelImage picture;
        if (!W2Thumbnails::ReadEntryPicture(*accessor, thumbnails.GetSoupAt(i), picture))
            continue;
        const Zel::PString key = thumbnails.GetTagName(i);
        thumbnailKey = CXString(key.Text() ? key.Text() : "");
        thumbnailWidth = picture.width;
        thumbnailHeight = picture.height;
        thumbnailPixels = std::move(picture.pixels);
        break;
    }
}
