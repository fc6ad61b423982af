/*
 * Keeps the ground's camera bookmarks in memory, reads and writes them as a .bmk file, and works
 * out where a session starts. A file is pulled into a zero-filled buffer, then parsed strictly in
 * order: version, camera, records. ReadHeader's result decides the layout of what follows, so each
 * step must run even when its result is not wanted. m_bookmarkLock guards the bookmarks, the file
 * name, the accessor and the start position. Loading and saving work on local copies and hold the
 * lock just to copy in or out.
 */
#include "ground/Ground.h"

#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"
#include "streams/CXStreamStaticBuffer.h"
#include "vertices/GroundStreamIO.h"

#include <cmath>
#include <string>

namespace {

// Replaces the extension of the last path component, or adds one if it has none. A dot before the
// last slash belongs to a folder: "a.b/ground" becomes "a.b/ground.bmk", while "a/ground.x"
// becomes "a/ground.bmk". The extension is passed with its dot.
CXString WithExtension(const CXString& name, const char* extension)
{
    std::string n(name.Text());
    const size_t slash = n.find_last_of('/');
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        n.erase(dot);
    n += extension;
    return CXString(n.c_str());
}

// From version 6 a record is 29 bytes: two 16-bit cells, six floats and a trailing flag byte.
// Older and headerless records are 28 bytes: a leading 32-bit flag and six floats, with no cell,
// so cell (0, 0) is assumed.
void ReadRecord(CXStream& s, int version, GroundBookmark& b)
{
    using namespace GroundIO;
    if (version >= 6) {
        b.position.cellX = ReadI16(s);
        b.position.cellY = ReadI16(s);
        b.position.x = ReadF32(s);
        b.position.y = ReadF32(s);
        b.position.z = ReadF32(s);
        for (float& v : b.values)
            v = ReadF32(s);
        b.set = ReadU8(s) != 0;
    } else {
        b.set = ReadI32(s) != 0;
        b.position.cellX = 0;
        b.position.cellY = 0;
        b.position.x = ReadF32(s);
        b.position.y = ReadF32(s);
        b.position.z = ReadF32(s);
        for (float& v : b.values)
            v = ReadF32(s);
    }
    // The offsets come straight from the file and may lie outside their cell, so the coordinate
    // must not claim to be normalised.
    b.position.normalised = false;
}

// The camera record of a header version; false for a file without a header.
bool ReadCamera(CXStream& s, int version, WorldCoordinate& position, float values[3])
{
    using namespace GroundIO;
    if (version == 7 || version == 8) {
        // Versions 7 and 8 put eight extra bytes before the camera; they are read to move past
        // them.
        ReadI32(s);
        ReadI32(s);
    }
    if (version == 5) {
        position = WorldCoordinate(0, 0, ReadF32(s), 0.0f, 0.0f);
        // Each read is its own statement because C++ does not fix the order in which arguments are
        // evaluated, and these reads must happen in file order.
        position.y = ReadF32(s);
        position.z = ReadF32(s);
    } else if (version >= 6 && version <= 8) {
        position.cellX = ReadI16(s);
        position.cellY = ReadI16(s);
        position.x = ReadF32(s);
        position.y = ReadF32(s);
        position.z = ReadF32(s);
    } else {
        return false;
    }
    position.normalised = false;
    for (int i = 0; i < 3; ++i)
        values[i] = ReadF32(s);
    return true;
}

// Returns 5 to 8 for a known header. Anything else counts as headerless: the stream is rewound,
// because those four bytes are then the first record's set flag, and 0 is returned so that
// ReadCamera takes nothing and ReadRecord uses the old layout.
int ReadHeader(CXStream& s)
{
    const int32_t version = GroundIO::ReadI32(s);
    if (version >= 5 && version <= 8)
        return version;
    s.Seek(0, 0);
    return 0;
}

// The most a file's header, camera and records take (a version 8 header:
// 4 + 8 + 16 + 12, then 29 bytes a record); nothing past it is read.
constexpr uint64_t kMostBookmarkBytes = 40 + uint64_t(Ground::kBookmarkCount) * 29;

// The file's first bytes, read at once: an asset stream serves no small read
// from memory, and the fields are read a few bytes at a time. Reads past what
// the file held give zeros, as they would from the file.
class BookmarkBytes
{
public:
    explicit BookmarkBytes(CXStream& file)
    {
        const uint64_t got = file.ReadBytes(m_bytes, sizeof m_bytes);
        m_stream.Attach(m_bytes, sizeof m_bytes, got);
    }
    // The stream is a member, so the reference holds only while this object lives.
    CXStream& Stream() { return m_stream; }

private:
    uint8_t m_bytes[kMostBookmarkBytes] = {};
    CXStreamStaticBuffer m_stream;
};

} // namespace

// Remembers where the bookmarks are kept, without reading the file or changing the bookmarks in
// memory. LoadBookmarks and SaveBookmarks return false until this has been called.
void Ground::SetBookmarkFile(HolvarAssetAccessor& accessor, const CXString& baseName)
{
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    m_bookmarkAccessor = CXAutoReference<HolvarAssetAccessor>::Share(&accessor);
    m_bookmarkName = std::string(WithExtension(baseName, ".bmk").Text());
}

// Unsets the bookmarks but leaves their old positions in place, and forgets the file, so a later
// save or load returns false until SetBookmarkFile is called again.
void Ground::ClearBookmarks()
{
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    for (GroundBookmark& b : m_bookmarks)
        b.set = false;
    m_bookmarkAccessor.Reset();
    m_bookmarkName.clear();
}

// Returns a copy made under the lock; an index out of range gives an unset bookmark.
GroundBookmark Ground::GetBookmark(int index)
{
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    return index >= 0 && index < kBookmarkCount ? m_bookmarks[index] : GroundBookmark();
}

// Changes memory only, and ignores an index out of range; SaveBookmarks puts it in the file.
void Ground::SetBookmark(int index, const GroundBookmark& bookmark)
{
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    if (index >= 0 && index < kBookmarkCount)
        m_bookmarks[index] = bookmark;
}

bool Ground::SaveBookmarks(GroundEditorCamera* editor)
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    std::string name;
    GroundBookmark marks[kBookmarkCount];
    {
        // Everything shared is copied here so that the file work and the editor call run without
        // the lock. std::mutex is not recursive, so an editor that asked for a bookmark from
        // inside GetCamera would otherwise lock up.
        std::lock_guard<std::mutex> hold(m_bookmarkLock);
        accessor = m_bookmarkAccessor;
        name = m_bookmarkName;
        for (int i = 0; i < kBookmarkCount; ++i)
            marks[i] = m_bookmarks[i];
    }
    if (name.empty() || !accessor || editor == nullptr)
        return false;
    std::unique_ptr<CXStream> out = accessor->OpenForWriting(CXString(name.c_str()), HolvarStreamModeCreateWrite);
    if (!out)
        return false;
    using namespace GroundIO;
    // The version number promises the layout below: it must match, field by field, what ReadCamera
    // and ReadRecord expect for version 8.
    WriteI32(*out, 8);
    WriteI32(*out, -1);
    WriteU32(*out, 0xFFFFFFFFu); // the null KUID, packed
    WorldCoordinate camera;
    float values[3] = {0.0f, 0.0f, 0.0f};
    editor->GetCamera(camera, values);
    camera.NormaliseIfNeeded();
    WriteI16(*out, camera.cellX);
    WriteI16(*out, camera.cellY);
    WriteF32(*out, camera.x);
    WriteF32(*out, camera.y);
    WriteF32(*out, camera.z);
    for (float v : values)
        WriteF32(*out, v);
    // Unset bookmarks are written too, since a record carries no index and its place in the file
    // is its slot.
    for (const GroundBookmark& b : marks) {
        WriteI16(*out, b.position.cellX);
        WriteI16(*out, b.position.cellY);
        WriteF32(*out, b.position.x);
        WriteF32(*out, b.position.y);
        WriteF32(*out, b.position.z);
        for (float v : b.values)
            WriteF32(*out, v);
        WriteU8(*out, b.set ? 1 : 0);
    }
    const bool ok = !out->HasFailed() && out->Close() == CXResultOK;
    if (!ok)
        Zel::LogWarning("Ground::SaveBookmarks> Unable to write '%s'", name.c_str());
    return ok;
}

bool Ground::LoadBookmarks(GroundEditorCamera* editor)
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    std::string name;
    {
        std::lock_guard<std::mutex> hold(m_bookmarkLock);
        accessor = m_bookmarkAccessor;
        name = m_bookmarkName;
    }
    if (name.empty() || !accessor)
        return false;
    std::unique_ptr<CXStream> file = accessor->OpenForReading(CXString(name.c_str()), 0);
    if (!file)
        return false;
    BookmarkBytes bytes(*file);
    CXStream* in = &bytes.Stream();
    const int version = ReadHeader(*in);
    WorldCoordinate camera;
    float values[3] = {0.0f, 0.0f, 0.0f};
    // ReadCamera stands first in the condition so that it runs even without an editor; skipping it
    // would leave the stream at the camera and shift every record. A version 7 camera is read past
    // but not applied.
    if (ReadCamera(*in, version, camera, values) && editor != nullptr && version != 7)
        editor->PlaceCamera(camera, values);
    GroundBookmark marks[kBookmarkCount];
    for (GroundBookmark& b : marks)
        ReadRecord(*in, version, b);
    // The records replace the whole set in one locked step, so another thread sees either the old
    // bookmarks or the new ones. Slots the file was too short for become unset.
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    for (int i = 0; i < kBookmarkCount; ++i)
        m_bookmarks[i] = marks[i];
    return true;
}

// Reads the first record of a bookmark file. True means that the file was opened, not that the
// bookmark is set, so the caller must test out.set; on false, out is untouched.
bool Ground::ReadStartBookmark(HolvarAssetAccessor& accessor, const CXString& name, GroundBookmark& out)
{
    if (name.IsEmpty())
        return false;
    std::unique_ptr<CXStream> file = accessor.OpenForReading(name, 0);
    if (!file)
        return false;
    BookmarkBytes bytes(*file);
    CXStream* in = &bytes.Stream();
    const int version = ReadHeader(*in);
    WorldCoordinate camera;
    float values[3];
    // The camera is not used, but reading it brings the stream to the first record.
    ReadCamera(*in, version, camera, values);
    ReadRecord(*in, version, out);
    return true;
}

void Ground::LoadStartPosition(HolvarAssetAccessor& route, const CXString& groundName, HolvarAssetAccessor* userData,
                               const KUID& session)
{
    GroundBookmark found;
    if (userData != nullptr && !session.IsNull()) {
        const std::string file = std::string("bookmarks/") + session.ToSpacedText().Text() + ".bmk";
        ReadStartBookmark(*userData, CXString(file.c_str()), found);
    }
    // The route's own file is the fallback, both when the session has no file and when its first
    // bookmark is unset.
    if (!found.set)
        ReadStartBookmark(route, WithExtension(groundName, ".bmk"), found);
    WorldCoordinate start;
    if (found.set) {
        start = found.position;
    } else {
        // With no bookmark, the start is the middle of the ground's bounds, which may fall in a
        // gap between sections.
        WorldBox bounds;
        if (GetBounds(bounds)) {
            const WorldCoordinate lo = bounds.MinCorner();
            const WorldCoordinate hi = bounds.MaxCorner();
            start = WorldCoordinate::Lerp(lo, hi, 0.5f);
            start.Normalise();
            static constexpr int kNear[5][2] = {{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}};
            bool held = false;
            // The centre cell and its four side neighbours are tried. If one of them has a
            // section, the start stays at the middle; otherwise it moves to the centre of the
            // nearest section, if there is one.
            for (const auto& d : kNear) {
                WorldCoordinate c(int16_t(start.cellX + d[0]), int16_t(start.cellY + d[1]), 0.0f, 0.0f, 0.0f, true);
                if (FindSection(c, true) != nullptr) {
                    held = true;
                    break;
                }
            }
            if (!held) {
                if (GSECTION* nearest = FindNearestSection(start, true))
                    start = nearest->Centre();
            }
        } else {
            start = WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true);
        }
    }
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    m_startPosition = start;
}

WorldCoordinate Ground::StartPosition()
{
    std::lock_guard<std::mutex> hold(m_bookmarkLock);
    return m_startPosition;
}
