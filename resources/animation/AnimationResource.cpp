/*
 * Reads a skeletal animation from a chunked stream into a bone tree with keys per frame, plus a
 * table of events. Opening clears the old content, checks the extension and passes the stream to a
 * strictly sequential reader: header, info, events, skeleton, then frames. Each stage depends on
 * the ones before it, since the info flags decide which fields bones and keys have, and the bone
 * tree decides how many keys a frame holds. A failing stage ends the reading and leaves what was
 * stored so far. Keys stored relative to the model are converted to parent-relative ones only once
 * all frames are in.
 */
#include "animation/AnimationResource.h"

#include "animation/AnimationMaths.h"
#include "chunks/ChunkFile.h"
#include "files/HolvarAssetAccessor.h"
#include "streams/CXStreamHolvarAsset.h"
#include "system/VoskLog.h"

#include <cstring>
#include <string>

namespace animationresource {

constexpr uint32_t kZIRF = chunkfile::Tag("ZIRF");
constexpr uint32_t kANIM = chunkfile::Tag("ANIM");
constexpr uint32_t kINFO = chunkfile::Tag("INFO");
constexpr uint32_t kEVNT = chunkfile::Tag("EVNT");
constexpr uint32_t kSKEL = chunkfile::Tag("SKEL");
constexpr uint32_t kBONE = chunkfile::Tag("BONE");
constexpr uint32_t kFRAM = chunkfile::Tag("FRAM");

void Log(const CXString& text)
{
    VoskLog::LogToCurrent(3, text.Text());
}

// Builds the value from single bytes, lowest first, so the result does not depend on the machine's
// byte order: 14 00 00 00 in hex gives 20. A short read also gives 0, so code that must tell the
// two apart asks the stream whether it has failed.
uint32_t U32(CXStream& stream)
{
    uint8_t b[4] = {0, 0, 0, 0};
    if (stream.ReadBytes(b, 4) != 4)
        return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0. The memcpy
// avoids reading an integer through a float pointer, which the language does not allow.
float F32(CXStream& stream)
{
    const uint32_t bits = U32(stream);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The four bytes are consumed whether they match or not, so a caller cannot try a second tag at
// the same place.
bool Tag(CXStream& stream, uint32_t wanted)
{
    return U32(stream) == wanted;
}

std::string Text(CXStream& stream)
{
    std::string text;
    chunkfile::ReadPaddedString(stream, text);
    return text;
}

// The length test comes first because size() - 4 is unsigned and would wrap for shorter text. Case
// is ignored, so "walk.KIN" passes.
bool EndsWithKin(const CXString& path)
{
    const std::string_view text = path.View();
    return text.size() >= 4 && CXString(std::string(text.substr(text.size() - 4)).c_str()).EqualsTextNoCase(".kin");
}

} // namespace animationresource

CXAutoReference<AnimationResource> AnimationResource::Create()
{
    return CXAutoReference<AnimationResource>::Adopt(new AnimationResource());
}

void AnimationResource::Clear()
{
    m_flags = 0;
    m_frameCount = 0;
    m_framesPerSecond = 0;
    m_root = AnimationBone();
    m_boneCount = 0;
    m_events.clear();
}

float AnimationResource::GetDuration() const
{
    if (m_frameCount <= 1 || m_framesPerSecond == 0)
        return 0.0f;
    return float(m_frameCount - 1) / float(m_framesPerSecond);
}

void AnimationResource::Open(HolvarAssetAccessor* accessor, const CXString& path)
{
    // Clearing before the checks means that a refused path or a file that does not open leaves no
    // bones, events or frames from an earlier load.
    Clear();
    if (!animationresource::EndsWithKin(path)) {
        animationresource::Log(
            CXString::Format("AnimationResource::Open> missing 'kin' extension on filepath: %s", path.Text()));
        return;
    }
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor || !accessor->OpenAssetFileForReading(stream, path, 0) || !stream || !stream->IsOpen())
        return;
    CXString location;
    accessor->GetLocationString(location);
    m_name = CXString::Format("%s : %s", location.Text(), path.Text());
    ReadFromStream(*stream, path);
}

void AnimationResource::ReadFromStream(CXStream& stream, const CXString& path)
{
    if (!animationresource::Tag(stream, animationresource::kZIRF)) {
        animationresource::Log(
            CXString::Format("AnimationResource::Open> missing 'ZIRF' chunk in 'kin' file: %s", path.Text()));
        return;
    }
    animationresource::U32(stream);
    if (!animationresource::Tag(stream, animationresource::kANIM)) {
        animationresource::Log(
            CXString::Format("AnimationResource::Open> missing 'ANIM' chunk in 'kin' file: %s", path.Text()));
        return;
    }
    // The short-circuit keeps the file's order and stops at the first chunk that fails, before a
    // later reader can take bytes from the wrong place.
    if (!ReadInfoChunk(stream) || !ReadEventChunk(stream) || !ReadSkeletonChunk(stream))
        return;
    uint32_t frames = 0;
    // Stops at the announced number of frames or at the first one that cannot be read, so the
    // count below tells whether the file was whole.
    while (frames < m_frameCount && ReadFrameChunk(stream))
        ++frames;
    // An incomplete file keeps its keys as stored and the flag stays clear, so the flag describes
    // the keys in either case. The root has no parent and is left alone; the conversion starts at
    // its children.
    if (m_frameCount > 0 && frames == m_frameCount && !(m_flags & (kParentRelative | kBoneWord))) {
        for (AnimationBone& child : m_root.children)
            MakeKeysParentRelative(child, m_root);
        m_flags |= kParentRelative;
    }
}

bool AnimationResource::ReadInfoChunk(CXStream& stream)
{
    if (!animationresource::Tag(stream, animationresource::kINFO)) {
        animationresource::Log(CXString("AnimationResource::ReadInfoChunk> missing 'INFO' chunk in 'kin' file"));
        return false;
    }
    animationresource::U32(stream);
    m_version = animationresource::U32(stream);
    // A version that could not be read arrives as 0 and is refused here as well.
    if (m_version != 1 && m_version != 20 && m_version != 50 && m_version != 100 && m_version != 101 &&
        m_version != 102) {
        animationresource::Log(CXString::Format(
            "AnimationResource::ReadInfoChunk> unsupported info chunk version %d in 'kin' file", int32_t(m_version)));
        return false;
    }
    // This string and the float after the frame rate are not kept, but they must be read to bring
    // the stream to the next field.
    animationresource::Text(stream);
    m_frameCount = animationresource::U32(stream);
    m_framesPerSecond = animationresource::U32(stream);
    animationresource::F32(stream);
    // Versions without a flags field start from 0, so no second string, bone word or scale is
    // expected of them.
    m_flags = m_version == 102 ? animationresource::U32(stream) : 0;
    if (m_flags & kSecondString)
        animationresource::Text(stream);
    // Version 101, for example, gets 0x1 here and skips the later conversion, while version 100
    // stays at 0 and is converted. Version 102 states it in its own flags.
    if (m_version == 20 || m_version == 50 || m_version == 101)
        m_flags |= kParentRelative;
    return true;
}

bool AnimationResource::ReadEventChunk(CXStream& stream)
{
    if (!animationresource::Tag(stream, animationresource::kEVNT)) {
        animationresource::Log(CXString("AnimationResource::ReadEventChunk> missing 'EVNT' chunk in 'kin' file"));
        return false;
    }
    animationresource::U32(stream);
    const uint32_t version = animationresource::U32(stream);
    if (version != 100) {
        animationresource::Log(CXString::Format(
            "AnimationResource::ReadEventChunk> unsupported event chunk version %d in 'kin' file", int32_t(version)));
        return false;
    }
    const uint32_t count = animationresource::U32(stream);
    // The count comes from the file, so the loop also watches the stream; a huge count in a short
    // file ends at the first failed read.
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        AnimationEvent event;
        event.frame = animationresource::U32(stream);
        event.value = animationresource::U32(stream);
        const std::string name = animationresource::Text(stream);
        event.name = Zel::PString(name.c_str(), uint32_t(name.size()));
        // Tested after the last field, so an event that was only partly read is not added.
        if (stream.HasFailed())
            break;
        m_events.emplace(event.frame, std::move(event));
    }
    return true;
}

bool AnimationResource::ReadSkeletonChunk(CXStream& stream)
{
    if (!animationresource::Tag(stream, animationresource::kSKEL)) {
        animationresource::Log(CXString("AnimationResource::ReadSkeletonChunk> missing 'SKEL' chunk in 'kin' file"));
        return false;
    }
    animationresource::U32(stream);
    const uint32_t version = animationresource::U32(stream);
    if (version != 100) {
        animationresource::Log(CXString::Format(
            "AnimationResource::ReadSkeletonChunk> unsupported skeleton chunk version %d in 'kin' file",
            int32_t(version)));
        return false;
    }
    return ReadBoneChunk(stream, m_root, 0);
}

// Reads one bone and then its subtree, depth first, which is the order the frames later rely on.
// The root comes in at depth 0.
bool AnimationResource::ReadBoneChunk(CXStream& stream, AnimationBone& bone, uint32_t depth)
{
    bone = AnimationBone();
    if (!animationresource::Tag(stream, animationresource::kBONE)) {
        animationresource::Log(CXString("AnimationResource::ReadBoneChunk> missing 'BONE' chunk in 'kin' file"));
        return false;
    }
    animationresource::U32(stream);
    const uint32_t version = animationresource::U32(stream);
    if (version != 100) {
        animationresource::Log(CXString::Format(
            "AnimationResource::ReadBoneChunk> unsupported bone chunk version %d in 'kin' file", int32_t(version)));
        return false;
    }
    const std::string name = chunkfile::WithoutPrefix(animationresource::Text(stream), "b.");
    bone.name = Zel::PString(name.c_str(), uint32_t(name.size()));
    if (m_flags & kBoneWord)
        animationresource::U32(stream);
    const uint32_t children = animationresource::U32(stream);
    // Checked before the resize below, so a damaged count cannot ask for a huge allocation.
    if (children > kMaxChildren) {
        animationresource::Log(CXString("AnimationResource::ReadBoneChunk> child limit exceeded"));
        return false;
    }
    // A bone at depth 256 is accepted only without children, which bounds the recursion at 257
    // levels.
    if (children != 0 && depth >= kMaxDepth) {
        animationresource::Log(CXString("AnimationResource::ReadBoneChunk> bone tree too deep"));
        return false;
    }
    // Sized once before the recursion, so the references to the children stay valid while their
    // subtrees are filled.
    bone.children.resize(children);
    for (AnimationBone& child : bone.children)
        if (!ReadBoneChunk(stream, child, depth + 1))
            return false;
    // Counted after the children, so only bones whose whole subtree was read are included: a root
    // with two leaves ends at 3.
    ++m_boneCount;
    return true;
}

bool AnimationResource::ReadFrameChunk(CXStream& stream)
{
    if (!animationresource::Tag(stream, animationresource::kFRAM)) {
        animationresource::Log(CXString("AnimationResource::ReadFrameChunk> missing 'FRAM' chunk in 'kin' file"));
        return false;
    }
    animationresource::U32(stream);
    const uint32_t version = animationresource::U32(stream);
    // Frame version 100 has no scale fields. Reading three extra floats per bone would shift every
    // following value, so the combination is refused.
    if (version == 100 && (m_flags & kScaled)) {
        animationresource::Log(CXString("AnimationResource::ReadFrameChunk> invalid flags for this chunk version"));
        return false;
    }
    if (version != 100 && version != 101) {
        animationresource::Log(CXString::Format(
            "AnimationResource::ReadFrameChunk> unsupported frame chunk version %d in 'kin' file", int32_t(version)));
        return false;
    }
    // Keys are filed under the number in the chunk, not under its position in the file; a number
    // that appears twice overwrites the earlier keys.
    const uint32_t frame = animationresource::U32(stream);
    return ReadFrameKeys(stream, m_root, frame);
}

// Takes the bone's key before those of its children, the same order in which the skeleton was
// read; nothing in the frame names the bones, so the two walks must stay alike. Without the scale
// flag the key keeps its default scale of 1.
bool AnimationResource::ReadFrameKeys(CXStream& stream, AnimationBone& bone, uint32_t frame)
{
    AnimationKey key;
    for (float& c : key.position)
        c = animationresource::F32(stream);
    for (float& c : key.rotation)
        c = animationresource::F32(stream);
    if (m_flags & kScaled)
        for (float& c : key.scale)
            c = animationresource::F32(stream);
    // Versions 1, 20 and 100 reach this branch. Negating x, y and z undoes the stored conjugation,
    // so (0, 0, 0.7071, 0.7071) becomes (0, 0, -0.7071, 0.7071). Other versions are kept as read,
    // without normalising.
    if (m_version != 50 && m_version != 101 && m_version != 102) {
        Zel::Quaternion q{-key.rotation[0], -key.rotation[1], -key.rotation[2], key.rotation[3]};
        animmath::Normalise(q);
        key.rotation[0] = q.x;
        key.rotation[1] = q.y;
        key.rotation[2] = q.z;
        key.rotation[3] = q.w;
    }
    // A file cut inside a frame has not got that frame.
    if (stream.HasFailed())
        return false;
    bone.keys[frame] = key;
    for (AnimationBone& child : bone.children)
        if (!ReadFrameKeys(stream, child, frame))
            return false;
    return true;
}

void AnimationResource::MakeKeysParentRelative(AnimationBone& bone, const AnimationBone& parent)
{
    // Children go first because they need this bone's keys as they were stored. Converting the
    // bone before them would measure them against a key that is already relative.
    for (AnimationBone& child : bone.children)
        MakeKeysParentRelative(child, bone);
    for (auto& [frame, key] : bone.keys) {
        // Keys are paired by frame number; one without a parent key for its frame stays as it was.
        const auto at = parent.keys.find(frame);
        if (at == parent.keys.end())
            continue;
        const AnimationKey& p = at->second;
        // The conjugate equals the inverse only for a unit quaternion.
        const Zel::Quaternion inverse =
            animmath::Conjugate(Zel::Quaternion{p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]});
        const Zel::Quaternion r = animmath::Multiply(
            inverse, Zel::Quaternion{key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]});
        key.rotation[0] = r.x;
        key.rotation[1] = r.y;
        key.rotation[2] = r.z;
        key.rotation[3] = r.w;
        // The offset is turned into the parent's axes. With the parent at (1, 0, 0) turned 90
        // degrees about z and the child at (1, 2, 0), the offset (0, 2, 0) becomes (2, 0, 0).
        // Scale is not changed.
        const float offset[3] = {key.position[0] - p.position[0], key.position[1] - p.position[1],
                                 key.position[2] - p.position[2]};
        animmath::Rotate(inverse, offset, key.position);
    }
}
