/*
 * Builds a chain of curve-driven particle specs from a tag container and a binary effect file. The
 * container gives the attachment, the mode and the scale, shift and loop end that go with it; the
 * file gives the texture and curves. Control runs from Init through InitWithAccessor to
 * ReadEffectFile, which calls ReadSystem once per system and hangs each later system on the one
 * before. The readers share one stream and its position, so the order of reads is the file format.
 * A false result can leave fields and chained specs already filled.
 */
#include "particles/PFXEmitterTwinklesSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStream.h"

#include <cmath>
#include <cstring>

namespace pfxtwinkles {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Every read is checked: an effect file that ends early or says more than
// it holds is refused whole.
class Reader
{
public:
    explicit Reader(CXStream& stream) : m_stream(stream) {}
    // A short read counts as failure, so callers need no separate test for the end of the file.
    bool Bytes(void* out, uint64_t n) { return m_stream.ReadBytes(out, n) == n; }
    // The bytes go straight into the variable, so numbers are taken in the machine's own byte
    // order.
    bool U32(uint32_t& v) { return Bytes(&v, 4); }
    bool I32(int32_t& v) { return Bytes(&v, 4); }
    bool F32(float& v) { return Bytes(&v, 4); }
    bool Magic(const char* tag)
    {
        // The four bytes carry no terminator, hence memcmp with a fixed length. They are consumed
        // even when they do not match.
        char got[4];
        return Bytes(got, 4) && std::memcmp(got, tag, 4) == 0;
    }
    bool Floats(float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!F32(out[i]))
                return false;
        return true;
    }
    template <size_t N>
    bool Curve(PFXCurve<N>& curve)
    {
        uint32_t count = 0;
        // The count is checked before the resize, so a damaged file cannot ask for a huge
        // allocation. A curve holds 2 to 1024 keys, each a t followed by N floats: two keys of a
        // three-value curve take 4 + 2 * 16 = 36 bytes with the count.
        if (!U32(count) || count < PFXEmitterTwinklesSpec::kMinKeys || count > PFXEmitterTwinklesSpec::kMaxKeys)
            return false;
        curve.keys.resize(count);
        for (auto& key : curve.keys)
            if (!F32(key.t) || !Floats(key.v.data(), int(N)))
                return false;
        return true;
    }
    bool ColourCurve(PFXCurve<4>& curve)
    {
        uint32_t count = 0;
        if (!U32(count) || count < PFXEmitterTwinklesSpec::kMinKeys || count > PFXEmitterTwinklesSpec::kMaxKeys)
            return false;
        curve.keys.resize(count);
        for (auto& key : curve.keys) {
            uint32_t argb = 0;
            if (!F32(key.t) || !U32(argb))
                return false;
            // The packed colour has alpha in its top byte, while the key stores red, green, blue,
            // alpha. 0x80FF0000 becomes (1, 0, 0, 0.502).
            key.v = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float((argb >> 24) & 0xFF) / 255.0f};
        }
        return true;
    }
    bool AtEnd() { return m_stream.GetBytesLeft() == 0; }

private:
    CXStream& m_stream;
};

} // namespace pfxtwinkles

// Each spec owns its next one, so destroying the first destroys the chain.
PFXEmitterTwinklesSpec::~PFXEmitterTwinklesSpec() = default;

bool PFXEmitterTwinklesSpec::Init(const TagContainer& container, SpecReference asset)
{
    // The accessor is reached through the asset, so it is shared before the asset is released.
    // Without an asset it is null, and InitWithAccessor then refuses once the tags are read.
    CXAutoReference<HolvarAssetAccessor> accessor =
        CXAutoReference<HolvarAssetAccessor>::Share(asset ? asset->GetAccessor() : nullptr);
    asset.Release();
    return InitWithAccessor(container, accessor.Get());
}

bool PFXEmitterTwinklesSpec::InitWithAccessor(const TagContainer& c, HolvarAssetAccessor* accessor)
{
    using pfxtwinkles::Tag;
    if (!c.HasTag(Tag("file")))
        return false;
    attachment = c.GetString(Tag("attachment"));
    if (attachment.Length() == 0)
        return false;
    enabled = c.GetBool(Tag("enabled"), true);
    groundCollision = c.GetBool(Tag("ground-collision"), false);
    staticCollision = c.GetBool(Tag("collision-static"), false);
    dynamicCollision = c.GetBool(Tag("collision-dynamic"), false);
    // Starting values for the modes that do not set them; "constant" keeps all three.
    scale = 1, shift = 0, loopEnd = 0;
    modeText = c.GetString(Tag("mode"));
    if (modeText.Length() == 0)
        modeText = Zel::PString("time");
    const std::string_view m(modeText.TextOrEmpty());
    if (m == "time") {
        mode = kTime;
        const float period = c.GetFloat(Tag("period"), 0.0f);
        // The scale maps seconds to progress. A period of 4 with looping and a delay of 1 gives
        // scale 0.25 and loop end 5; without looping the end is -1. A period of 0 or less gives
        // scale 0, which also avoids the division.
        scale = period > 0.0f ? 1.0f / period : 0.0f;
        loopEnd = c.GetBool(Tag("loop"), false) && period > 0.0f
                      ? std::fabs(c.GetFloat(Tag("loopdelay"), 0.0f)) + period
                      : -1.0f;
    } else if (m == "timeofday") {
        mode = kTimeOfDay;
        shift = 0.5f;
        loopEnd = 1.0f;
    } else if (m == "anim") {
        mode = kAnim;
        loopEnd = -1.0f;
    } else if (m == "speed") {
        mode = kSpeed;
        struct Unit
        {
            const char* tag;
            float toMetresPerSecond;
        };
        static constexpr Unit kUnits[] = {{"maxspeed", 1.0f},
                                          {"maxspeedmps", 1.0f},
                                          {"maxspeedfps", 0.3048f},
                                          {"maxspeedkph", 0.2777778f},
                                          {"maxspeedmph", 0.44704f}};
        // The first tag present in table order wins, and later ones are ignored even if the first
        // holds 0. A "maxspeedkph" of 100 is 27.78 m/s, so scale becomes 0.036 and that speed maps
        // to progress 1. A top speed of 0 or less gives scale 1.
        for (const Unit& unit : kUnits) {
            if (!c.HasTag(Tag(unit.tag)))
                continue;
            const float top = c.GetFloat(Tag(unit.tag), 0.0f) * unit.toMetresPerSecond;
            scale = top > 0.0f ? 1.0f / top : 1.0f;
            break;
        }
        loopEnd = -1.0f;
    } else if (m == "constant") {
        mode = kConstant;
    } else {
        // Any other text lands here and stays in modeText, so the name is still available to
        // whoever drives the effect.
        mode = kCustom;
        scale = c.GetFloat(Tag("scale"), 1.0f);
        shift = c.GetFloat(Tag("shift"), 0.0f);
        loopEnd = -1.0f;
    }
    inheritVelocity = c.GetFloat(Tag("inherit-velocity"), 0.0f);
    // The name comes from the asset's configuration: absolute names and ".."
    // name no file of the asset.
    const CXString path = HolvarBaseSpec::MakeFilePath(c.GetString(Tag("file")).TextOrEmpty());
    if (path.IsEmpty() || !accessor)
        return false;
    std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
    if (!stream || !stream->IsOpen())
        return false;
    return ReadEffectFile(*stream);
}

// Chained specs never go through InitWithAccessor, so the first spec hands them these settings.
// ReadSystem does not write them, so copying before the read loses nothing.
void PFXEmitterTwinklesSpec::CopyCommonTo(PFXEmitterTwinklesSpec& other) const
{
    other.attachment = attachment;
    other.mode = mode;
    other.enabled = enabled;
    other.scale = scale;
    other.shift = shift;
    other.loopEnd = loopEnd;
    other.modeText = modeText;
}

bool PFXEmitterTwinklesSpec::ReadEffectFile(CXStream& stream)
{
    // ReadSystem makes a reader of its own on the same stream and carries on where this one
    // stopped.
    pfxtwinkles::Reader r(stream);
    uint32_t version = 0, systems = 0;
    if (!r.Magic("XFPT") || !r.U32(version) || (version != 104 && version != 105) || !r.U32(systems) || systems < 1)
        return false;
    PFXEmitterTwinklesSpec* current = this;
    for (uint32_t i = 0; i < systems; ++i) {
        if (i > 0) {
            // The system count has no upper limit, so the remaining bytes are checked before
            // another spec is allocated. A file that claims 3 systems but ends after 2 is refused
            // here.
            if (r.AtEnd())
                return false;
            current->next = std::make_unique<PFXEmitterTwinklesSpec>();
            CopyCommonTo(*current->next);
            current = current->next.get();
        }
        if (!current->ReadSystem(stream, version))
            return false;
    }
    return true;
}

bool PFXEmitterTwinklesSpec::ReadSystem(CXStream& stream, uint32_t version)
{
    pfxtwinkles::Reader r(stream);
    if (!r.Magic("XFTS"))
        return false;
    int32_t user = 0, content = 0, unused = 0;
    if (!r.I32(user) || !r.I32(content) || !r.I32(unused))
        return false;
    constexpr int32_t kUserLimit = 1 << 25;
    // Users outside -33554432 to 33554431 give a default KUID and the read goes on, so an odd
    // texture does not refuse the file. A user of 40000000 is one such case.
    texture = user >= -kUserLimit && user < kUserLimit ? KUID(user, content, user < 0 ? 127 : 0) : KUID();
    float sizeTime = 0;
    // The || operators evaluate left to right and stop at the first failure, so this chain is the
    // order of fields in the file. Moving one entry would misread those after it.
    if (!r.Floats(offset, 3) || !r.Floats(orientation, 4) || !r.Curve(positionSpread) || !r.Curve(rate) ||
        !r.Curve(velocity) || !r.Curve(forwardSpread) || !r.U32(faceCode) || !r.F32(sizeTime) ||
        !r.Curve(lifetime) || !r.Curve(lifetimeSpread) || !r.Curve(sizeRange) || !r.Curve(sizeJitter) ||
        !r.Curve(sizeOverAge) || !r.ColourCurve(colour) || !r.Curve(spinRange) || !r.Curve(gravity) ||
        !r.F32(minVerticalSpeed) || !r.F32(maxVerticalSpeed) || !r.Curve(windFactor))
        return false;
    // A stored time of 4 gives 0.25; 0 would divide by zero and gives 1 instead.
    inverseSizeTime = sizeTime != 0.0f ? 1.0f / sizeTime : 1.0f;
    // Version 104 has no drag in the file, so drag keeps its default of zeros there.
    if (version == 105 && !r.Floats(drag, 3))
        return false;
    // The closing mark confirms that the fields above consumed just what the system holds.
    return r.Magic("XFDE");
}
