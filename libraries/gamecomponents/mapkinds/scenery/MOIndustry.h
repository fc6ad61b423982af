#pragma once

#include "spec/MeshObjectSpecMixin.h"
#include "products/ProductQueue.h"
#include "scenery/MOBuildable.h"

#include <memory>
#include <string>
#include <vector>

// The industry part of a spec: named processes over its product queues
// (the buildable part's "queues"):
//
//   processes { <name> { start-enabled 1  duration 30
//                        inputs  { 0 { amount 2 queue "coal" products <kuid> } }
//                        outputs { 0 { amount 1 queue "steel" } } } }
//
// An IO entry without a product takes its queue's product.
class MOIndustrySpecParams : public MOBuildableSpecParams
{
public:
    struct IO
    {
        int32_t amount = 0;
        int32_t queue = -1;
        KUID product = KUID::Null();
    };
    struct ProcessDef
    {
        std::string name;
        bool startEnabled = false;
        float duration = 0.0f;
        std::vector<IO> inputs;
        std::vector<IO> outputs;
    };

    // After the buildable part's tags (the processes name its queues).
    void ReadIndustryTags(const TagContainer& config);
    const std::vector<ProcessDef>& GetProcesses() const { return m_processes; }

private:
    std::vector<ProcessDef> m_processes;
};

class MOIndustryAssetSpec final : public MOIndustrySpec, public MeshObjectSpecMixin, public MOIndustrySpecParams
{
public:
    MOIndustryAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    void Init() override;
    // The map-object legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override { LoadMapObjectDefaultMeshes(*this); }
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOIndustrySpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    bool PrecacheKindData(MeshPrecacheSubject&) override
    {
        // Both run, whatever the first answers.
        const bool scenery = BuildSceneryCachedData();
        const bool object = PrecacheMapObjectData();
        return scenery && object;
    }
    using MOIndustrySpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("industry.gsl", "Industry"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;
};

// An industry: a buildable whose processes turn the products of some of its
// queues into products of others, in step with its script. Per process, once
// the industry is built and the world is being driven: with its inputs
// present and room for its outputs the engine starts a run ("Process-Start"
// once) and calls "$void@Industry::NotifyProcessStarted(string)"; the script
// consumes the inputs (PerformProcessInput) and confirms (Started) or gives
// up (Cancelled); after the run's duration the engine calls
// "$void@Industry::NotifyProcessFinished(string)" and the script produces the
// outputs and finishes. A process that cannot run posts "Process-Stop" once.
//
// Session record (after the map object's own): u32 version 101, u32 process
// count (at most 128), per process: u8 enabled, u32 n inputs, n x {i32
// amount, i32 queue, KUID}, u32 m outputs, m x {...}, f32 duration (101).
// Counts are bounded by the bytes left; a record that does not fit the asset
// is passed over whole.
//
// World thread only; no lock.
class MOIndustry final : public MOBuildable
{
public:
    static constexpr uint32_t kClassId = 0x6D494E44; // "mIND"
    static constexpr uint32_t kProfileVersion = 101;
    static constexpr uint32_t kMaxProcesses = 128;
    static constexpr uint32_t kIORecordSize = 16;

    struct IOEntry
    {
        int32_t amount = 0;
        int32_t queue = -1;
        KUID productKUID = KUID::Null();
        SpecReference product;
    };
    struct Process
    {
        bool enabled = false;
        bool announced = false;
        bool inputsConsumed = false;
        bool outputsProduced = false;
        float remaining = 0.0f;
        int32_t phase = 0;
        float duration = 0.0f;
        std::vector<IOEntry> inputs;
        std::vector<IOEntry> outputs;
    };

    MOIndustry(MapKindWorld* world, SpecReference spec);
    ~MOIndustry() override;

    uint32_t GetClassId() const override { return kClassId; }
    void OnCreated() override;
    bool OnTimeUpdate(float step) override;
    // Out of the update list while edited, an industry joins it again when
    // its world is driven once more, so its processes go on.
    void OnEditorModeChanged() override;

    size_t CountProcesses() const { return m_processes.size(); }
    const Process* GetProcess(const std::string& name) const;
    std::vector<std::string> GetProcessNames() const;

    bool CanRun(size_t process) const;
    void SetProcessEnabled(const std::string& name, bool enabled);
    bool SetProcessDuration(const std::string& name, float duration);
    bool ClearProcess(const std::string& name);
    // An input or output of a process for a queue and product: a positive
    // amount replaces, 0 removes an entry (a missing one is added with 0).
    const char* SetProcessIO(const std::string& name, bool input, int32_t queue, const KUID& product, int32_t amount);
    // The amount of the entry for a queue and product, 0 when there is none;
    // the same refusals as SetProcessIO, in "Industry.GetProcessInput>" or
    // "Industry.GetProcessOutput>" texts.
    const char* GetProcessIO(const std::string& name, bool input, int32_t queue, const KUID& product,
                             int32_t& amount) const;
    // The index of one of this object's queues, -1 for any other.
    int32_t IndexOfQueue(const ProductQueue* queue) const;

    // The script's side of a run; the exception text when refused, else null.
    const char* PerformProcessStarted(const std::string& name);
    const char* PerformProcessCancelled(const std::string& name);
    const char* PerformProcessFinished(const std::string& name);
    // answer: whether the inputs were there (and were consumed).
    const char* PerformProcessInput(const std::string& name, bool& answer);
    const char* PerformProcessOutput(const std::string& name);

    // The session data of the world's lists.
    void SaveProfileData(CXStream& stream) override { WriteProfileRecord(stream); }
    void LoadProfileData(CXStream& stream) override { ReadProfileRecord(stream); }
    void WriteProfileRecord(CXStream& stream) const;
    // False (processes unchanged) when the record was refused or passed over.
    bool ReadProfileRecord(CXStream& stream);

    static void RegisterNatives();
    void NativeGetProcessStarted(GSRuntime::GSStack* stack);
    void NativeGetProcessEnabled(GSRuntime::GSStack* stack);
    void NativeSetProcessEnabled(GSRuntime::GSStack* stack);
    void NativeGetProcessDuration(GSRuntime::GSStack* stack);
    void NativeSetProcessDuration(GSRuntime::GSStack* stack);
    void NativeClearProcess(GSRuntime::GSStack* stack);
    void NativeGetProcessIOAmount(GSRuntime::GSStack* stack);
    void NativeGetProcessNameList(GSRuntime::GSStack* stack);
    void NativeGetProcessInput(GSRuntime::GSStack* stack);
    void NativeGetProcessOutput(GSRuntime::GSStack* stack);
    void NativeSetProcessInput(GSRuntime::GSStack* stack);
    void NativeSetProcessOutput(GSRuntime::GSStack* stack);
    void NativeGetProcessIOQueue(GSRuntime::GSStack* stack);
    void NativeGetProcessIOProduct(GSRuntime::GSStack* stack);
    void NativePerformProcessStarted(GSRuntime::GSStack* stack);
    void NativePerformProcessCancelled(GSRuntime::GSStack* stack);
    void NativePerformProcessFinished(GSRuntime::GSStack* stack);
    void NativePerformProcessInput(GSRuntime::GSStack* stack);
    void NativePerformProcessOutput(GSRuntime::GSStack* stack);

private:
    void SetIONative(GSRuntime::GSStack* stack, bool input);
    void GetIONative(GSRuntime::GSStack* stack, bool input);
    const IOEntry* EntryArg(GSRuntime::GSStack* stack);
    void InitProcesses();
    Process* Find(const std::string& name, size_t* index = nullptr);
    void StartRun(size_t process);
    void FinishRun(size_t process);
    void StopAnnounce(size_t process);
    const char* ConsumeInputs(Process& p);
    const char* ProduceOutputs(Process& p);
    bool CallScript(const char* signature, const std::string& name);
    IOEntry MakeEntry(int32_t amount, int32_t queue, const KUID& product) const;

    const MOIndustrySpecParams* m_industrySpec = nullptr;
    std::vector<std::string> m_processNames;
    std::vector<Process> m_processes;
};
