#include "persistence/RouteInfo.h"

#include "spec/MarrowinSpec.h"

namespace RouteInfoText {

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
    workingScale = int32_t(source.GetNumber(Zel::PString("workingscale"), float(workingScale)));
    workingUnits = int32_t(source.GetNumber(Zel::PString("workingunits"), float(workingUnits)));
    config = TagContainer::MakeNew();
    config.CopyFrom(source);
    water = source.GetAsKUID(Zel::PString("water"), KUID::Null());
    region = source.GetAsKUID(Zel::PString("region"), KUID::Null());
}
