/*
 * Runs a started world against in-memory services that are registered through each interface's
 * static Install. Code under test reaches a fake through its interface, while the test reaches the
 * same object through the fixture's parts, so it can preset bytes or failures and look at the
 * result afterwards. Several fakes write to one CallLog, which puts calls to different services
 * into a single order. Lifetimes matter throughout: the fakes must be installed before the world
 * starts and must outlive it, and the lists are emptied on the world's thread before the world
 * goes.
 */
#pragma once

// Recording fakes of the world parts that other subsystems own, for the
// tests of the world's route, session and saved-game files. Each fake keeps
// what it is given as plain bytes (or a real world list) and gives it back,
// so a save followed by a load shows that the framing carried it.

#include "files/HolvarAssetAccessor.h"
#include "items/WorldList.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUIDSet.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2DriverInterfaceFiles.h"
#include "persistence/W2EditedAsset.h"
#include "persistence/W2EnvironmentFiles.h"
#include "persistence/W2GroundFiles.h"
#include "persistence/W2ObjectFiles.h"
#include "persistence/W2ReplicationFiles.h"
#include "persistence/W2RoadTraffic.h"
#include "persistence/W2RulerFiles.h"
#include "persistence/W2SessionRules.h"
#include "persistence/W2TrackFiles.h"
#include "persistence/W2TrainFiles.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "state/W2WorldServices.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamHolvarAsset.h"
#include "strings/InterfaceTextDB.h"
#include "system/WorldItemFactory.h"

#include "TestSupport.h"
#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace worldtest {

// Reads from the stream's current position, not from its start, until a read returns 0. With 5000
// bytes left and full chunks, the loop appends 4096 bytes, then 904, then stops. A read that fails
// with 0 looks the same as the end of the stream.
inline std::vector<uint8_t> ReadAll(CXStream& stream)
{
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (uint64_t got; (got = stream.ReadBytes(chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

// A file that cannot be opened gives an empty string, so this alone does not tell an absent file
// from an empty one. Binary mode keeps line ends and zero bytes as they are on disk.
inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    // An ofstream does not create folders, so the parents have to exist before it opens the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text can be read back at once. Earlier content of the file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Appends the four bytes in the machine's own order, as the fakes do when they write words
// straight from memory. On a little-endian machine 0x10203 becomes 03 02 01 00.
inline void Put32(std::string& out, uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// A call log shared by the fakes, in order.
class CallLog
{
public:
    // The lock lets one thread add lines while another takes or searches them.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(line);
    }
    // Swapping empties the log under the same lock, so no line is lost or given twice. A second
    // Take returns just the calls made since the first.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> lines;
        lines.swap(m_lines);
        return lines;
    }
    // Compares whole lines: "track load" does not find "track load 8". The lines stay in the log,
    // but those already removed by Take are no longer found.
    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const std::string& l : m_lines)
            if (l == line)
                return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A folder of an asset that can refuse to open chosen files for writing, or
// hand out streams that fail on their first write.
class TestFolder : public HolvarAssetAccessorFolder
{
public:
    explicit TestFolder(const std::string& path) : HolvarAssetAccessorFolder(CXString(path.c_str()), CXString("test"))
    {
        std::filesystem::create_directories(path);
    }
    bool OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub, uint32_t mode) override
    {
        // A std::string must not be built from a null pointer, so a name without text is treated
        // as the empty name.
        const std::string name = sub.Text() ? sub.Text() : "";
        // The name must match exactly, extension included. The refusal comes before the base class
        // is called, so the file on disk is not touched, and out is reset so that the caller is
        // not left holding an earlier stream.
        if (refuse.count(name)) {
            out.Reset();
            return false;
        }
        // Opens in mode 2 go through without being noted. Other names are noted before the base
        // class tries the open, so written can hold a name whose open then failed, and it holds a
        // name twice if it was opened twice.
        if (mode != 2)
            written.push_back(name);
        return HolvarAssetAccessorFolder::OpenAssetFileForWriting(out, sub, mode);
    }
    std::set<std::string> refuse;
    std::vector<std::string> written;
};

// The edited asset: a folder; the commit can be told to fail.
class TestAsset : public W2EditedAsset
{
public:
    TestAsset(const KUID& kuid, const std::string& path)
        : m_kuid(kuid), m_folder(CXAutoReference<TestFolder>::Adopt(new TestFolder(path)))
    {
    }
    // One switch answers both questions, so a test cannot make the asset valid yet closed for
    // editing.
    bool IsValid() const override { return valid; }
    bool IsOpenForEdit() const override { return valid; }
    KUID GetKUID() const override { return m_kuid; }
    CXAutoReference<HolvarAssetAccessor> GetAccessor() const override
    {
        // Each call shares the same folder object, so names put in refuse act on whichever
        // accessor the caller holds, and written gathers the opens of them all.
        return CXAutoReference<HolvarAssetAccessor>::Share(m_folder.Get());
    }
    bool Commit(ResultsLog& log) override
    {
        // Counted before the outcome is decided, so a refused commit counts as well.
        ++commits;
        if (!commitSucceeds)
            log.AddMessage(3, "the commit was refused");
        return commitSucceeds;
    }
    void Revert(ResultsLog&) override { ++reverts; }
    TestFolder& Folder() { return *m_folder; }

    bool valid = true;
    bool commitSucceeds = true;
    int commits = 0;
    int reverts = 0;

private:
    KUID m_kuid;
    CXAutoReference<TestFolder> m_folder;
};

// An item of a test list: a value, a layer, flags and a name; layers from
// 128 are the session's.
class TestItem : public WorldListItem
{
public:
    static constexpr uint32_t kClass = WorldItemFactory::ClassIdOf("tfIt");
    uint32_t GetClassId() const override { return kClass; }
    // Bits 1, 4 and 32 are set for any item; the layer the item owns then picks 16 or 8. Layer 130
    // gives 1+4+32+16 = 53 and layer 5 gives 1+4+32+8 = 45. The mask follows ownLayer, so changing
    // layer alone does not move an item between masks.
    uint32_t GetCategoryMask() const override { return 1 | 4 | 32 | (ownLayer >= 128 ? 16 : 8); }
    KUID GetAssetKUID() const override { return asset; }
    // Reads the fields in exactly the order and widths Save writes them: four bytes, one byte, a
    // string, four bytes. A change to one method needs the same change in the other, or the fields
    // after it are misread.
    void Load(CXStream& stream) override
    {
        stream.ReadBytes(&value, 4);
        stream.ReadBytes(&ownLayer, 1);
        // Only ownLayer is in the stream. A different layer set on the item before saving is
        // therefore gone after a load, when both are equal again.
        layer = ownLayer;
        CXString text;
        stream.ReadString(text);
        name = text.Text() ? text.Text() : "";
        stream.ReadBytes(&flags, 4);
    }
    void Save(CXStream& stream) override
    {
        stream.Write(&value, 4);
        stream.Write(&ownLayer, 1);
        stream.WriteString(CXString(name.c_str()));
        stream.Write(&flags, 4);
    }
    // The profile, state and junction words travel in streams of their own and are not part of
    // Save. A test can give them three different values and see which of the sections was carried.
    void SaveProfileData(CXStream& stream) override { stream.Write(&profile, 4); }
    void LoadProfileData(CXStream& stream) override { stream.ReadBytes(&profile, 4); }
    void SaveGameState(CXStream& stream) override { stream.Write(&state, 4); }
    void LoadGameState(CXStream& stream) override { stream.ReadBytes(&state, 4); }
    void SaveJunctionDirectionData(CXStream& stream) override { stream.Write(&junction, 4); }
    void LoadJunctionDirectionData(CXStream& stream) override { stream.ReadBytes(&junction, 4); }
    void CollectDependencies(KUIDSet& set, uint32_t) override { set.Insert(asset); }

    uint32_t value = 0;
    uint8_t ownLayer = 0;
    uint8_t layer = 0;
    std::string name;
    uint32_t flags = 0;
    uint32_t profile = 0;
    uint32_t state = 0;
    uint32_t junction = 0;
    // Not part of the saved bytes, so an item made by the factory has this KUID whatever the saved
    // item had.
    KUID asset{400, 1, 0};
};

// Makes the TestItem objects for records of TestItem's class id, which is what lets a WorldList of
// test items be loaded from a stream.
class TestItemFactory : public WorldItemFactory
{
public:
    TestItemFactory() : WorldItemFactory(TestItem::kClass, Zel::PString("test item")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        auto* item = new TestItem();
        // Without a stream the item keeps its default values. The new item is handed to the caller
        // as a plain pointer, and the factory keeps no hold on it.
        if (stream)
            item->Load(*stream);
        return item;
    }
};
// Constructing the object hands the class id to the base class, so this happens at static
// initialisation. Being inline, it is one object even when several test files include this header.
inline const TestItemFactory g_testItemFactory;

// Bytes of a part, per mask or kind.
using Blobs = std::map<uint32_t, std::vector<uint8_t>>;

// Treats the ground file as one opaque run of bytes: opening reads it whole and saving writes it
// back. The world origin is kept apart from those bytes, as three numbers that travel in a
// TagContainer.
class FakeGround : public W2GroundFiles
{
public:
    explicit FakeGround(CallLog& log) : m_log(log) {}
    void OpenForLoad(W2WorldState&, HolvarAssetAccessor& accessor, const CXString& name) override
    {
        m_log.Add("ground open");
        CXAutoReference<CXStreamHolvarAsset> s;
        // Emptied before the open, so a file that does not open leaves no ground rather than that
        // of the previous route. The accessor is kept in either case.
        bytes.clear();
        if (accessor.OpenAssetFileForReading(s, name, 2) && s)
            bytes = ReadAll(*s);
        file = CXAutoReference<HolvarAssetAccessor>::Share(&accessor);
    }
    bool SaveToAsset(W2WorldState&, HolvarAssetAccessor& accessor, const CXString& name) override
    {
        m_log.Add("ground save");
        CXAutoReference<CXStreamHolvarAsset> s;
        // failSave is tested first, so a forced failure neither opens nor truncates the file.
        if (failSave || !accessor.OpenAssetFileForWriting(s, name, 26) || !s)
            return false;
        s->Write(bytes.data(), bytes.size());
        // An error may show up only when the stream is closed, so the result of Close decides
        // whether the save succeeded.
        return s->Close() == CXResultOK;
    }
    CXAutoReference<HolvarAssetAccessor> GetFileAccessor(W2WorldState&) override { return file; }
    void CloseFile(W2WorldState&) override
    {
        m_log.Add("ground close");
        file.Reset();
    }
    void ResumeGroundFile(W2WorldState&, HolvarAssetAccessor* accessor) override
    {
        m_log.Add(accessor ? "ground resume" : "ground resume none");
        file = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    }
    void UnloadAllSections(W2WorldState&) override { m_log.Add("ground unload"); }
    void Clear(W2WorldState&) override
    {
        // Drops the bytes but keeps the accessor; CloseFile does the opposite.
        m_log.Add("ground clear");
        bytes.clear();
    }
    void RefreshRegion(W2WorldState&) override { m_log.Add("ground region"); }
    KUID GetWaterKUID(W2WorldState&) override { return water; }
    void CollectDependencies(W2WorldState&, KUIDSet& set) override { set.Insert(water); }
    void LoadWorldOrigin(W2WorldState&, const TagContainer& c) override
    {
        std::vector<float> a;
        // Degrees plus minutes: {51, 30, 1} gives 51 + 30/60 = 51.5. The third number is not read,
        // and an absent array or one of fewer than two numbers gives 0.
        latitude = c.GetFloatArray(Zel::PString("latitude"), a) && a.size() >= 2 ? a[0] + a[1] / 60.0f : 0.0f;
        longitude = c.GetFloatArray(Zel::PString("longitude"), a) && a.size() >= 2 ? a[0] + a[1] / 60.0f : 0.0f;
        altitude = c.GetFloat(Zel::PString("altitude"), 0.0f);
    }
    TagContainer SaveWorldOrigin(W2WorldState&) override
    {
        TagContainer c = TagContainer::MakeNew();
        // The cast cuts towards zero, so degrees and minutes carry the same sign. -33.5 becomes
        // {-33, -30, 1}, and LoadWorldOrigin adds them back to -33.5.
        const float lat[3] = {float(int(latitude)), (latitude - float(int(latitude))) * 60.0f, 1.0f};
        const float lon[3] = {float(int(longitude)), (longitude - float(int(longitude))) * 60.0f, 1.0f};
        c.SetFloatArray(Zel::PString("latitude"), lat, 3);
        c.SetFloatArray(Zel::PString("longitude"), lon, 3);
        c.SetFloat(Zel::PString("altitude"), altitude);
        return c;
    }
    void ResetWorldOrigin(W2WorldState&) override { latitude = longitude = altitude = 0.0f; }
    // An exact comparison, which suits values that ResetWorldOrigin or an absent tag set to 0.
    bool IsWorldOriginZero(W2WorldState&) override { return latitude == 0 && longitude == 0 && altitude == 0; }
    void SetWorldOriginFromRegion(W2WorldState& world, const TagContainer& region) override
    {
        m_log.Add("origin from region");
        LoadWorldOrigin(world, region);
    }
    double GetWorldOriginLatitude(W2WorldState&) override { return latitude; }

    std::vector<uint8_t> bytes;
    CXAutoReference<HolvarAssetAccessor> file;
    KUID water{200, 7, 0};
    float latitude = 0, longitude = 0, altitude = 0;
    bool failSave = false;

private:
    CallLog& m_log;
};

// Keeps the track and layer files as raw bytes. The mask or kind is used as a plain key, not as a
// set of bits, so bytes loaded under mask 3 are not found under mask 1.
class FakeTrack : public W2TrackFiles
{
public:
    explicit FakeTrack(CallLog& log) : m_log(log) {}
    bool LoadTrack(W2WorldState&, CXStream& s, uint32_t mask) override
    {
        m_log.Add("track load " + std::to_string(mask));
        track[mask] = ReadAll(s);
        return true;
    }
    void SaveTrack(W2WorldState&, CXStream& s, uint32_t mask) override
    {
        // Indexing the map adds an empty entry for a mask that was never loaded, so nothing is
        // written for it.
        s.Write(track[mask].data(), track[mask].size());
        // SaveTrack returns nothing, so the error on the stream is the one sign of failure. It is
        // set after the bytes went out, and a caller notices it only by asking the stream or
        // closing it.
        if (failWrite)
            s.SetError(CXResult(-5));
    }
    void DeleteTrack(W2WorldState&, uint32_t mask) override
    {
        m_log.Add("track delete " + std::to_string(mask));
        // Mask 0 stands for all the track here, as it does in FakeRulers; other values erase just
        // their own entry.
        if (mask == 0)
            track.clear();
        else
            track.erase(mask);
    }
    void BuildMissingGraphLines(W2WorldState&) override { m_log.Add("track lines"); }
    bool SetStretchLayer(W2WorldState&, uint32_t id, uint8_t layer) override
    {
        // Only stretches the test has put into the map can be given a layer; an unknown id is
        // reported and not added.
        if (!stretches.count(id))
            return false;
        stretches[id] = layer;
        return true;
    }
    void CollectDependencies(W2WorldState&, KUIDSet& set, uint32_t mask) override
    {
        // Names a fixed KUID as soon as there are bytes for the mask, so a test can tell from the
        // set whether the track of that mask was asked about.
        if (!track[mask].empty())
            set.Insert(KUID(523, 1124, 0));
    }
    bool LoadLayers(W2WorldState&, CXStream* s, int kind) override
    {
        m_log.Add(std::string("layers load ") + std::to_string(kind) + (s ? "" : " missing"));
        // A null stream is not an error: it stores the letters d, e, f as default layers. A later
        // SaveLayers writes them, which shows that the defaults were taken and not an empty file.
        layers[uint32_t(kind)] = s ? ReadAll(*s) : std::vector<uint8_t>{'d', 'e', 'f'};
        return true;
    }
    bool SaveLayers(W2WorldState&, CXStream& s, int kind) override
    {
        s.Write(layers[uint32_t(kind)].data(), layers[uint32_t(kind)].size());
        return true;
    }
    void ClearLayers(W2WorldState&, int kind) override { layers.erase(uint32_t(kind)); }

    Blobs track;
    Blobs layers;
    std::map<uint32_t, uint8_t> stretches;
    bool failWrite = false;

private:
    CallLog& m_log;
};

// Map objects in a real list of test items; their files hold a data version
// word and the list's stream of the mask.
class FakeObjects : public W2ObjectFiles
{
public:
    explicit FakeObjects(CallLog& log) : m_log(log) {}
    void LoadFile(W2WorldState&, HolvarAssetAccessor& accessor, const char* base, uint32_t mask) override
    {
        m_log.Add(std::string("objects load ") + base);
        CXAutoReference<CXStreamHolvarAsset> s;
        const std::string obs = std::string(base) + ".obs", obj = std::string(base) + ".obj";
        // The .obs name is tried first and .obj only when that does not open. With neither, the
        // list keeps the items it had.
        if (!accessor.OpenAssetFileForReading(s, CXString(obs.c_str()), 2) &&
            !accessor.OpenAssetFileForReading(s, CXString(obj.c_str()), 2))
            return;
        uint32_t version = 0;
        // The word is not used, but it has to be read so that the list starts at its own first
        // byte.
        s->ReadBytes(&version, 4);
        list.Load(*s, false, mask);
    }
    bool SaveFile(W2WorldState&, HolvarAssetAccessor& accessor, const char* base, uint32_t mask) override
    {
        CXAutoReference<CXStreamHolvarAsset> s;
        // Saving always writes the .obs name, also for objects that came from an .obj file.
        const std::string obs = std::string(base) + ".obs";
        if (!accessor.OpenAssetFileForWriting(s, CXString(obs.c_str()), 26) || !s)
            return false;
        const uint32_t version = 9;
        s->Write(&version, 4);
        list.SaveItems(*s, mask, 0xFFFFFFFFu);
        return s->Close() == CXResultOK;
    }
    WorldList* GetObjectList(W2WorldState&) override { return &list; }
    // This cast and those below are unchecked, so the list may hold nothing but TestItem objects.
    uint32_t GetStateFlags(WorldListItem* item) override { return static_cast<TestItem*>(item)->flags; }
    CXString GetName(WorldListItem* item) override { return CXString(static_cast<TestItem*>(item)->name.c_str()); }
    uint8_t GetLayer(WorldListItem* item) override { return static_cast<TestItem*>(item)->layer; }
    uint8_t GetOwnLayer(WorldListItem* item) override { return static_cast<TestItem*>(item)->ownLayer; }
    void SetLayer(WorldListItem* item, uint8_t layer) override
    {
        auto* t = static_cast<TestItem*>(item);
        // Accepted layers are 0 to 63 and 128 to 191. Others, such as 70 or 200, put the item back
        // on its own layer, and ownLayer itself is never changed here.
        t->layer = (layer < 64 || (layer >= 128 && layer < 192)) ? layer : t->ownLayer;
    }
    int32_t GetOriginObjectId(W2WorldState&) override { return originObject; }

    WorldList list{nullptr, 9, 1};
    int32_t originObject = -1;

private:
    CallLog& m_log;
};

// Ruler bytes under their exact mask, handled like the blobs of FakeTrack but without logging.
class FakeRulers : public W2RulerFiles
{
public:
    void Load(W2WorldState&, CXStream& s, uint32_t mask) override { rulers[mask] = ReadAll(s); }
    void Save(W2WorldState&, CXStream& s, uint32_t mask) override { s.Write(rulers[mask].data(), rulers[mask].size()); }
    void DeleteRulers(W2WorldState&, uint32_t mask) override
    {
        if (mask == 0)
            rulers.clear();
        else
            rulers.erase(mask);
    }
    Blobs rulers;
};

class FakeTrains : public W2TrainFiles
{
public:
    WorldList* GetTrainList(W2WorldState&) override { return &list; }
    WorldList list{nullptr, 9, 2};
};

// Session rules, the environment, replication and the driver interface:
// each a length-prefixed blob in its own stream form.
class FakeSession : public W2SessionRules
{
public:
    void Reset(W2WorldState&) override
    {
        // Only the rule bytes are dropped; ruleData and the driver list stay as the test set them.
        rules.clear();
        ++resets;
    }
    void Load(W2WorldState&, CXStream& s) override
    {
        uint32_t n = 0;
        s.ReadBytes(&n, 4);
        // The length from the stream is limited to the bytes that are left. A length of 1000 with
        // 12 bytes remaining gives 12 bytes of rules instead of a large zero-filled block.
        rules.assign(std::min<uint64_t>(n, s.GetBytesLeft()), 0);
        if (!rules.empty())
            s.ReadBytes(rules.data(), rules.size());
    }
    void Save(W2WorldState&, CXStream& s) override
    {
        // The length in front lets Load stop at the end of the rules when other data follows in
        // the same stream.
        const uint32_t n = uint32_t(rules.size());
        s.Write(&n, 4);
        s.Write(rules.data(), n);
    }
    TagContainer GenerateRuleDataTableForSave(W2WorldState&) override
    {
        TagContainer c = TagContainer::MakeNew();
        // The caller gets a new container filled from ruleData, not ruleData itself.
        c.CopyFrom(ruleData);
        return c;
    }
    WorldList* GetDriverList(W2WorldState&) override { return &drivers; }

    std::vector<uint8_t> rules;
    TagContainer ruleData = TagContainer::MakeNew();
    WorldList drivers{nullptr, 0, 6};
    int resets = 0;
};

class FakeEnvironment : public W2EnvironmentFiles
{
public:
    explicit FakeEnvironment(CallLog& log) : m_log(log) {}
    void LoadState(W2WorldState&, CXStream& s) override { s.ReadBytes(&state, 4); }
    void SaveState(W2WorldState&, CXStream& s) override { s.Write(&state, 4); }
    void UpdateSeason(W2WorldState&, double) override { m_log.Add("season"); }
    // Suspending and resuming are logged so that a test can check that they enclose the file work
    // in the right order.
    void SuspendStreaming(W2WorldState&) override { m_log.Add("sound suspend"); }
    void ResumeStreaming(W2WorldState&) override { m_log.Add("sound resume"); }
    uint32_t state = 0;

private:
    CallLog& m_log;
};

class FakeReplication : public W2ReplicationFiles
{
public:
    // One bare four-byte word with no length before it, so LoadState must start exactly where this
    // began.
    void SaveState(W2WorldState&, CXStream& s) override { s.Write(&state, 4); }
    void LoadState(W2WorldState&, CXStream& s) override { s.ReadBytes(&state, 4); }
    uint32_t state = 0;
};

class FakeDriver : public W2DriverInterfaceFiles
{
public:
    bool IsDCCOn(W2WorldState&) override { return dcc; }
    void SetDCCOn(W2WorldState&, bool on) override { dcc = on; }
    bool IsMetric(W2WorldState&) override { return metric; }
    void SetMetric(W2WorldState&, bool on) override { metric = on; }
    // The text is written without a length or terminator; nothing in the bytes says where it ends.
    void SaveDriverState(W2WorldState&, CXStream& s) override { s.Write(driverState.data(), driverState.size()); }
    void CollectDependencies(W2WorldState&, KUIDSet& set) override
    {
        for (const KUID& kuid : named)
            set.Insert(kuid);
    }
    bool dcc = false;
    // The assets its state names.
    std::vector<KUID> named;
    bool metric = true;
    std::string driverState;
};

class FakeRoadTraffic : public W2RoadTraffic
{
public:
    explicit FakeRoadTraffic(CallLog& log) : m_log(log) {}
    // The two log lines differ only by the reload flag; the region's contents are not recorded.
    void ApplyRegion(W2WorldState&, const TagContainer&, bool reload) override
    {
        m_log.Add(reload ? "traffic reload" : "traffic");
    }

private:
    CallLog& m_log;
};

// The asset database: specs made from folders the test names, names, the
// locally installed assets and their direct dependencies.
class FakeAssets : public W2AssetServices
{
public:
    explicit FakeAssets(CallLog& log) : m_log(log) {}
    ~FakeAssets() override
    {
        // Every reference the world took has gone with the world.
        specs.clear();
    }
    // A new spec of the folder the KUID was given, read as it is now.
    SpecReference GetSpec(const KUID& kuid, SpecTypeTest test) override
    {
        // A KUID that was given no folder yields an empty reference, which is how a test presents
        // an asset that is not there.
        auto it = folders.find(kuid);
        if (it == folders.end())
            return SpecReference();
        // The maker runs on each call, so two calls give two separate specs, and a config.txt
        // changed in between shows in the second.
        MarrowinSpec* spec = it->second.second(kuid, it->second.first);
        // Stored before the test is applied, so a spec that fails it is still owned and freed. The
        // pointer stays good until the fake itself is destroyed.
        specs.emplace_back(spec);
        // A null test accepts a spec of any kind.
        if (test && !test(spec))
            return SpecReference();
        return SpecReference(spec);
    }
    TagContainer GetAssetConfig(const KUID& kuid) override
    {
        TagContainer c = TagContainer::MakeNew();
        auto it = configs.find(kuid);
        if (it != configs.end())
            c.CopyFrom(it->second);
        return c;
    }
    CXString GetAssetName(const KUID& kuid) override
    {
        auto it = names.find(kuid);
        return CXString(it == names.end() ? "" : it->second.c_str());
    }
    CXString GetAssetDescription(const KUID&) override { return CXString("about it"); }
    bool AddDirectDependencies(KUIDSet& set) override
    {
        bool grew = false;
        // The loop walks a copy because it inserts into the set itself. The copy also limits one
        // call to one level: if A needs B and B needs C, {A} grows to {A, B}, the next call adds
        // C, and a third returns false. A caller can repeat until nothing is added.
        const KUIDSet before = set;
        for (const KUID& k : before) {
            auto it = dependencies.find(k);
            if (it != dependencies.end())
                for (const KUID& d : it->second)
                    grew |= set.Insert(d).second;
        }
        return grew;
    }
    void ResolveLocalObsoletions(KUIDSet&) override {}
    bool DescribeLocalAsset(const KUID& kuid, LocalAsset& out) override
    {
        // For an asset not listed in local, out is left as the caller passed it. A known one gets
        // fixed values for the flag and the word, which a test can look for in what was saved.
        if (!local.count(kuid))
            return false;
        out.name = GetAssetName(kuid);
        out.statusFlag = 1;
        out.recordWord = 0x10203;
        return true;
    }
    void BeginAssetRestriction(W2WorldState&, const KUID&) override { m_log.Add("restrict"); }

    // The asset's spec is a Spec over the folder's "config.txt".
    template <typename Spec>
    void SetFolder(const KUID& kuid, const std::string& folder)
    {
        // The lambda captures nothing, so it converts to the plain SpecMaker pointer. The spec
        // type is fixed by the template, while the folder is stored beside the pointer and passed
        // in. Nothing is read here, so config.txt may be written after this call.
        folders[kuid] = {folder, [](const KUID& k, const std::string& path) -> MarrowinSpec* {
                             auto accessor = CXAutoReference<TestFolder>::Adopt(new TestFolder(path));
                             TagContainer config = TagContainer::MakeNew();
                             config.LoadFromFile(accessor.Get(), CXString("config.txt"), "txt");
                             return new Spec(k, accessor.Get(), config);
                         }};
    }

    using SpecMaker = MarrowinSpec* (*)(const KUID&, const std::string&);
    std::map<KUID, std::pair<std::string, SpecMaker>> folders;
    std::vector<std::unique_ptr<MarrowinSpec>> specs;
    std::map<KUID, TagContainer> configs;
    std::map<KUID, std::string> names;
    std::map<KUID, std::vector<KUID>> dependencies;
    std::set<KUID> local;

private:
    CallLog& m_log;
};

// Serves two interfaces with one object, which is why FakeWorldParts installs and removes it
// twice.
class FakeShell : public W2WorldShellServices, public W2WorldScriptServices
{
public:
    explicit FakeShell(CallLog& log) : m_log(log) {}
    void SetCursor(int32_t kind) override { cursor = kind; }
    // A fixed text keeps saved output the same whatever day the tests run.
    std::string TodayText() override { return "1 May 2024"; }
    WorldList* GetScriptObjectList(W2WorldState&) override { return &scripts; }
    void RunDelayedInits(W2WorldState&) override { ++delayedInits; }
    void CallScriptInit(W2WorldState&, WorldListItem*) override { ++scriptInits; }
    void ReportError(W2WorldState&, const char* message, const char* details) override
    {
        // Message and details are joined into one line with a bar between them; both must be
        // non-null to be appended.
        m_log.Add(std::string("error ") + message + "|" + details);
    }
    int cursor = 0;
    int delayedInits = 0;
    int scriptInits = 0;
    WorldList scripts{nullptr, 0, 12};

private:
    CallLog& m_log;
};

// Every fake, installed while it lives; a started world on top.
class FakeWorldParts
{
public:
    FakeWorldParts() : ground(log), track(log), objects(log), environment(log), traffic(log), assets(log), shell(log)
    {
        // Install takes plain pointers to the members, so this object must stay where it is while
        // they are in use.
        W2GroundFiles::Install(&ground);
        W2TrackFiles::Install(&track);
        W2ObjectFiles::Install(&objects);
        W2RulerFiles::Install(&rulers);
        W2TrainFiles::Install(&trains);
        W2SessionRules::Install(&session);
        W2EnvironmentFiles::Install(&environment);
        W2ReplicationFiles::Install(&replication);
        W2DriverInterfaceFiles::Install(&driver);
        W2RoadTraffic::Install(&traffic);
        W2AssetServices::Install(&assets);
        W2WorldShellServices::Install(&shell);
        W2WorldScriptServices::Install(&shell);
    }
    ~FakeWorldParts()
    {
        // The destructor's body runs before the members are destroyed, so no interface is left
        // pointing at a fake that has gone.
        W2GroundFiles::Install(nullptr);
        W2TrackFiles::Install(nullptr);
        W2ObjectFiles::Install(nullptr);
        W2RulerFiles::Install(nullptr);
        W2TrainFiles::Install(nullptr);
        W2SessionRules::Install(nullptr);
        W2EnvironmentFiles::Install(nullptr);
        W2ReplicationFiles::Install(nullptr);
        W2DriverInterfaceFiles::Install(nullptr);
        W2RoadTraffic::Install(nullptr);
        W2AssetServices::Install(nullptr);
        W2WorldShellServices::Install(nullptr);
        W2WorldScriptServices::Install(nullptr);
    }
    // The lists' items go before the world whose lists they name.
    void EmptyLists()
    {
        objects.list.RemoveAll();
        trains.list.RemoveAll();
        session.drivers.RemoveAll();
        shell.scripts.RemoveAll();
    }

    // Must be declared before the fakes: members are built in declaration order, and several fakes
    // bind a reference to the log when they are built.
    CallLog log;
    FakeGround ground;
    FakeTrack track;
    FakeObjects objects;
    FakeRulers rulers;
    FakeTrains trains;
    FakeSession session;
    FakeEnvironment environment;
    FakeReplication replication;
    FakeDriver driver;
    FakeRoadTraffic traffic;
    FakeAssets assets;
    FakeShell shell;
};

// A started world over the fakes, with the installation's string table; the
// body of a test runs on the world's thread through Run.
class WorldFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text folder is set before the world starts, so strings looked up during the start
        // already come from it.
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        world = StartedWorld("files");
    }
    void TearDown() override
    {
        // Route, session spec and list items are let go on the world's own thread while the world
        // and the fakes still exist. Only then is the world destroyed, and the text folder is put
        // back last.
        OnWorldThread(*world, [&] {
            LoadSave().ClearRoute(true);
            LoadSave().SetSessionSpec(SpecReference());
            parts.EmptyLists();
        });
        world.reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
    template <typename F>
    void Run(F&& body)
    {
        // A fatal assertion inside a helper returns from the helper only. After a failed Run the
        // test goes on, unless it checks for the failure itself.
        ASSERT_TRUE(OnWorldThread(*world, body));
    }
    W2WorldStateLoadSave& LoadSave() { return *world->GetLoadSave(); }
    std::string Folder(const char* name) { return temp / name; }

    vosktest::TempFolder temp{"vosk-world-files"};
    // Declared between temp and world: members are destroyed in reverse, so the fakes outlive the
    // world and the folder on disk outlives both.
    FakeWorldParts parts;
    std::unique_ptr<W2WorldState> world;
};

} // namespace worldtest
