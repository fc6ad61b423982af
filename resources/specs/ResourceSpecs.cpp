/*
 * Builds the specs of texture, texture-group and environment assets from their config tags and
 * registers the factories that make them. A factory hands the KUID, accessor and config to a
 * spec's constructor, which turns the tags into file names and gives them, with the accessor, to
 * texture resources. The texture group differs: its entries are set in Init, after construction,
 * so GetSpecTextureEntry finds nothing from the config before Init has run.
 */
#include "specs/ResourceSpecs.h"

#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"

#include <cmath>
#include <string>

namespace {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Trees.TGA gives Trees_sub.tga: "_sub" before the extension, which is lower-cased.
CXString SubTextureName(const CXString& fileName)
{
    const std::string name(fileName.Text());
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so maps.v2/Trees has no extension and gives
    // maps.v2/Trees_sub.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return CXString((name + "_sub").c_str());
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return CXString((name.substr(0, dot) + "_sub" + extension).c_str());
}

// One template serves the three kinds because their specs share one constructor signature; a spec
// with another signature needs its own factory.
template <typename Spec>
class ResourceSpecFactory final : public MWSpecFactory
{
public:
    explicit ResourceSpecFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // Null when memory runs out, since the nothrow form does not throw for a failed
        // allocation.
        return new (std::nothrow) Spec(kuid, accessor, config);
    }
};

} // namespace

TextureAssetSpec::TextureAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : TextureSpec(kuid, accessor, config)
{
    m_blendUp = config.GetBool(Tag("blendup"), false);
    m_maskable = config.GetBool(Tag("maskable"), false);
    const Zel::PString named = config.GetString(Tag("texture"));
    // A name that leaves the asset gives no file: the resource fails at its first use.
    const CXString fileName = named.Length() > 0 ? HolvarBaseSpec::MakeFilePath(named.Text(), nullptr)
                                                 : CXString::Format("%s.texture", GetFileNameBase().Text());
    // Rounding to whole hundredths keeps float error out of the test: build 3.89 gives 389 and
    // counts as legacy, 3.9 gives 390 and does not.
    const bool legacy = int32_t(GetBuild() * 100.0f + 0.5f) < 390;
    SetSource(accessor, fileName, legacy);
    if (config.GetBool(Tag("subblend"), false)) {
        // Whole turns come off one at a time, keeping the sign: 725 becomes 5 degrees, then about
        // 0.087 radians.
        float degrees = config.GetFloat(Tag("subrotation"), 0.0f);
        while (degrees > 360.0f)
            degrees -= 360.0f;
        while (degrees < -360.0f)
            degrees += 360.0f;
        m_subRotation = degrees * 0.017453292f;
        m_sub = std::make_unique<HolvarTextureResource>();
        m_sub->SetSource(accessor, SubTextureName(fileName), legacy);
    }
}

TextureAssetSpec::~TextureAssetSpec()
{
    m_sub.reset();
}

TextureGroupAssetSpec::TextureGroupAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                             const TagContainer& config)
    : TextureGroupSpec(kuid, accessor, config),
      m_group(CXString::Format("TextureGroupSpec %s", kuid.ToString().TextOrEmpty()), this)
{
}

TextureGroupAssetSpec::~TextureGroupAssetSpec()
{
    // Empties the group while the spec passed to it as this is still whole.
    m_group.Clear();
}

void TextureGroupAssetSpec::Init()
{
    TextureGroupSpec::Init();
    const TagContainer textures = GetConfig().GetSoup(Tag("textures"));
    for (int32_t i = 0;; ++i) {
        // The tag number is the entry index, so a gap ends the list: tags 0, 1 and 3 fill entries
        // 0 and 1 only.
        const Zel::PString value = textures.GetString(Tag(std::to_string(i).c_str()));
        if (value.Length() == 0)
            break;
        m_group.SetEntryFromFile(i, GetAccessor(), HolvarBaseSpec::MakeFilePath(value.Text(), nullptr));
    }
}

EnvironmentAssetSpec::EnvironmentAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : EnvironmentSpec(kuid, accessor, config)
{
    // The two arrays run in step: the file named by tags[i] goes to resources[i].
    HolvarTextureResource* resources[] = {&m_normal, &m_storm, &m_night};
    const char* tags[] = {"normal", "storm", "night"};
    for (int i = 0; i < 3; ++i) {
        const Zel::PString named = config.GetString(Tag(tags[i]));
        if (named.Length() == 0)
            continue;
        // A name that leaves the asset gives no file: the texture fails at its first use.
        resources[i]->SetSource(accessor, HolvarBaseSpec::MakeFilePath(named.Text(), ".texture"), false);
    }
}

EnvironmentAssetSpec::~EnvironmentAssetSpec() = default;

ResourceHandle GetSpecTextureEntry(const SpecReference& spec, int32_t index, bool create)
{
    if (auto* group = spec.As<TextureGroupAssetSpec>())
        return group->GetGroup().GetEntry(index, create);
    return ResourceHandle();
}

void RegisterResourceSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new ResourceSpecFactory<TextureAssetSpec>("texture"));
    manager.RegisterFactory(new ResourceSpecFactory<TextureGroupAssetSpec>("texture-group"));
    manager.RegisterFactory(new ResourceSpecFactory<EnvironmentAssetSpec>("environment"));
}
