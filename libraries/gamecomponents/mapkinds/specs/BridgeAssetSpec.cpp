/*
 * Reads a bridge asset in three steps that build on each other. The constructor takes the
 * dimensions and piece paths, Init fills the alias and the list of carried tracks, and LinkSpecs
 * resolves both and settles whether the bridge is plain. Linking before Init would find no carried
 * tracks and mark the bridge plain.
 */
#include "specs/BridgeAssetSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"

#include <algorithm>
#include <string>

namespace BridgeAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// A list tag, or the one number a plain tag holds (0 when missing).
std::vector<float> FloatList(const TagContainer& config, const char* name)
{
    std::vector<float> values;
    // The result is never empty: a missing "trackoffsets" becomes the single value 0, which Init
    // skips, so the bridge carries no further track.
    if (!config.GetFloatArray(Tag(name), values) || values.empty()) {
        values.clear();
        values.push_back(config.GetFloat(Tag(name), 0.0f));
    }
    return values;
}

} // namespace BridgeAssetSpecLocal

bool IsBridgeSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const BridgeAssetSpec*>(spec) != nullptr;
}

CXString BridgeAssetSpec::PiecePath(const char* name)
{
    if (!name || !*name)
        return CXString();
    std::string part(name);
    for (char& c : part)
        if (c == '\\')
            c = '/';
    // Joined with one "/": the second component loses its leading slashes.
    std::string text = part;
    // For "/pier" the text grows to "/pier/", then "/pier/pier.im", and the leading slash is
    // dropped at the end to give "pier/pier.im". A name with a folder is repeated whole: "a\b"
    // gives "a/b/a/b.im".
    if (text.empty() || text.back() != '/')
        text += "/";
    // A name made only of slashes makes the search return npos, which substr would answer with an
    // exception; the min turns it into an empty second component.
    text += part.substr(std::min(part.find_first_not_of('/'), part.size()));
    text += ".im";
    const size_t first = text.find_first_not_of('/');
    if (first == std::string::npos)
        return CXString();
    return HolvarBaseSpec::MakeFilePath(text.c_str() + first);
}

BridgeAssetSpec::BridgeAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : BridgeSpec(kuid, accessor, config)
{
    using BridgeAssetSpecLocal::Tag;
    m_length = config.GetFloat(Tag("length"), 0.0f);
    m_width = config.GetFloat(Tag("width"), 0.0f);
    m_height = config.GetFloat(Tag("height"), 0.0f);
    m_startPiece = PiecePath(config.GetString(Tag("initiator")).Text());
    m_endPiece = PiecePath(config.GetString(Tag("terminator")).Text());
    // The middle piece has no tag of its own: it is named after the asset's base file name and
    // sits without a folder of its own.
    CXString middle = GetFileNameBase();
    middle.AppendText(".im");
    m_middlePiece = HolvarBaseSpec::MakeFilePath(middle.Text());
}

void BridgeAssetSpec::Init()
{
    using BridgeAssetSpecLocal::Tag;
    BridgeSpec::Init();
    const TagContainer& config = GetConfig();
    m_alias = config.GetAsKUID(Tag("alias"), KUID::Null());
    m_height = config.GetFloat(Tag("height"), 0.0f);
    m_endLength = config.GetFloat(Tag("endlength"), 0.0f);
    KUID track = config.GetAsKUID(Tag("bridgetrack"), KUID::Null());
    if (track.IsNull())
        track = kDefaultBridgeTrack;
    const std::vector<float> offsets = BridgeAssetSpecLocal::FloatList(config, "trackoffsets");
    std::vector<float> directions;
    if (config.HasTag(Tag("trackdirections")))
        directions = BridgeAssetSpecLocal::FloatList(config, "trackdirections");
    m_tracks.clear();
    m_tracks.reserve(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Offset 0 is the bridge's own track.
        if (offsets[i] == 0.0f)
            continue;
        BridgeAttachedTrack entry;
        entry.offset = offsets[i];
        // The index is the position in the full offset list, counted before zeros are skipped.
        // Offsets -4,0,4 with directions 1,1,0 give two tracks: -4 with the flag set and 4 without
        // it.
        entry.reversed = i < directions.size() && directions[i] > 0.0f;
        entry.track = track;
        entry.spec = LazySpecReference(track);
        m_tracks.push_back(entry);
    }
    m_raised = m_height > 0.0f;
    m_sunken = m_height < 0.0f;
}

bool BridgeAssetSpec::PieceHasFile(const CXString& path) const
{
    HolvarAssetAccessor* accessor = GetAccessor();
    return !path.IsEmpty() && accessor && accessor->FileExists(path);
}

bool BridgeAssetSpec::LinkSpecs()
{
    if (!BridgeSpec::LinkSpecs())
        return false;
    if (!m_alias.IsNull()) {
        SpecReference alias;
        KUID wanted = m_alias;
        KOBGetSpecFromAsset(alias, nullptr, wanted, &IsBridgeSpec, false, false);
        // An alias that does not resolve to a bridge fails the link, whereas a carried track that
        // cannot be found is passed over below and stays in the list unlinked.
        if (!alias)
            return false;
    }
    // One existing piece file is enough to count as having pieces.
    const bool pieces = PieceHasFile(m_startPiece) || PieceHasFile(m_middlePiece) || PieceHasFile(m_endPiece);
    for (BridgeAttachedTrack& entry : m_tracks) {
        SpecReference spec;
        KUID wanted = entry.track;
        KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
        if (!spec)
            continue;
        entry.spec.Link(spec.Get());
        const TagContainer& config = spec->GetConfig();
        const bool isTrack = config.GetInt(BridgeAssetSpecLocal::Tag("istrack"), 0) != 0;
        const bool isRoad = config.GetInt(BridgeAssetSpecLocal::Tag("isroad"), 0) != 0;
        if (!pieces && !isTrack && !isRoad)
            m_plain = true;
    }
    if (m_tracks.empty())
        m_plain = true;
    // Has to wait until m_plain is settled. With a height of -2 Init marks the bridge sunken and a
    // plain one loses that mark here, while GetHeight still returns -2.
    if (m_plain)
        m_sunken = false;
    return true;
}
