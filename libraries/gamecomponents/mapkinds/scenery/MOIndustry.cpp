/*
 * Runs an industry's named processes, which take units from input queues and put units into output
 * queues over a set time. Definitions read from the asset's config become a table in the object,
 * and OnTimeUpdate walks it while driving. A process moves through phases: 0 idle, 1 waiting for
 * the script to accept the start, 2 counting down, 3 waiting for the script to acknowledge the
 * finish. The update moves it from 0 to 1 and from 2 to 3; the script makes the other moves
 * through the PerformProcess calls, and also decides when inputs are consumed and outputs
 * produced.
 */
#include "scenery/MOIndustry.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "context/HolvarScriptContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "products/ProductAssetSpec.h"
#include "results/VoskLogContext.h"
#include "stack/GSStack.h"
#include "streams/CXStream.h"
#include "system/CXRandomGenerator.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <cstdio>
#include <mutex>

namespace MOIndustryLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

bool ReadU32(CXStream& stream, uint32_t& value)
{
    return stream.ReadBytes(&value, 4) == 4;
}

// Null means no error, so a native can pass a method's result straight in.
void Raise(const char* text)
{
    if (text)
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

} // namespace MOIndustryLocal

// Queue names are resolved here to indices into GetQueues(), so the queue definitions must be
// filled before this runs. The list is cleared first, so a second read replaces the definitions
// instead of doubling them.
void MOIndustrySpecParams::ReadIndustryTags(const TagContainer& config)
{
    using MOIndustryLocal::Tag;
    m_processes.clear();
    const std::vector<QueueDef>& queues = GetQueues();
    const auto readIO = [&](const TagContainer& list, std::vector<IO>& out) {
        for (uint64_t i = 0, n = list.IsNull() ? 0 : list.GetTagCount(); i < n; ++i) {
            const TagContainer c = list.GetSoupAt(i);
            IO io;
            io.amount = c.GetInt(Tag("amount"), 0);
            const std::string queue = c.GetString(Tag("queue")).TextOrEmpty();
            // With queues a, b, b the name b gives index 1, since the search stops at the first
            // match. A name that matches none leaves the index as IO set it.
            for (size_t q = 0; q < queues.size(); ++q)
                if (queues[q].name == queue) {
                    io.queue = int32_t(q);
                    break;
                }
            // A product named here wins over the queue's own and goes through the obsolescence
            // lookup. Without one, an entry with a known queue takes that queue's product; with
            // neither, the product stays null.
            io.product = c.GetAsKUID(Tag("products"), KUID::Null());
            if (!io.product.IsNull())
                io.product = KOBResolveLocalObsoletion(io.product);
            else if (io.queue >= 0)
                io.product = queues[size_t(io.queue)].product;
            out.push_back(io);
        }
    };
    const TagContainer processes = config.GetSoup(Tag("processes"));
    for (uint64_t i = 0, n = processes.IsNull() ? 0 : processes.GetTagCount(); i < n; ++i) {
        const TagContainer p = processes.GetSoupAt(i);
        ProcessDef def;
        // The process name is the name of its tag, not a value inside it. GetTagName and GetSoupAt
        // must use the same index, or a process would get its neighbour's settings.
        def.name = processes.GetTagName(i).TextOrEmpty();
        def.startEnabled = p.GetInt(Tag("start-enabled"), 0) != 0;
        def.duration = p.GetFloat(Tag("duration"), 0.0f);
        readIO(p.GetSoup(Tag("inputs")), def.inputs);
        readIO(p.GetSoup(Tag("outputs")), def.outputs);
        m_processes.push_back(def);
    }
}

MOIndustryAssetSpec::MOIndustryAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOIndustrySpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    SetFlagBit(MapKindBase::kBitReceivesClicks, true);
    SetFlagBit(35, true);
}

void MOIndustryAssetSpec::Init()
{
    MOIndustrySpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadSceneryTrackTags(GetConfig(), GetBuild(), this);
    ReadBuildTags(GetConfig());
    for (int bit : {19, 25, 26})
        SetFlagBit(bit, true);
    ReadIndustryTags(GetConfig());
}

MapKindBase* MOIndustryAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOIndustry(world, SpecReference(this));
}

MOIndustry::MOIndustry(MapKindWorld* world, SpecReference spec) : MOBuildable(world, spec)
{
    // The cast gives null when the spec carries no industry parameters; InitProcesses then leaves
    // the table empty.
    m_industrySpec = dynamic_cast<const MOIndustrySpecParams*>(MapKindSpec::Of(GetSpecReference()));
}

MOIndustry::~MOIndustry() = default;

// A queue index outside m_queues becomes -1, which makes CanRun, ConsumeInputs and ProduceOutputs
// pass over the entry. With two queues, 0 and 1 are kept while 2 and -5 become -1. A null product
// gives an empty reference, which ProduceOutputs skips too.
MOIndustry::IOEntry MOIndustry::MakeEntry(int32_t amount, int32_t queue, const KUID& product) const
{
    IOEntry e;
    e.amount = amount;
    e.queue = queue >= 0 && size_t(queue) < m_queues.size() ? queue : -1;
    e.productKUID = product;
    e.product = product.IsNull() ? SpecReference() : FindProductSpec(product);
    return e;
}

// Rebuilds the table from the spec, dropping any run state. m_processes and m_processNames are
// parallel: index i in one belongs to index i in the other, so entries must be added to or removed
// from both together.
void MOIndustry::InitProcesses()
{
    m_processes.clear();
    m_processNames.clear();
    if (!m_industrySpec)
        return;
    for (const MOIndustrySpecParams::ProcessDef& def : m_industrySpec->GetProcesses()) {
        Process p;
        p.enabled = def.startEnabled;
        p.duration = def.duration;
        for (const auto& io : def.inputs)
            p.inputs.push_back(MakeEntry(io.amount, io.queue, io.product));
        for (const auto& io : def.outputs)
            p.outputs.push_back(MakeEntry(io.amount, io.queue, io.product));
        m_processes.push_back(std::move(p));
        m_processNames.push_back(def.name);
    }
}

void MOIndustry::OnCreated()
{
    MOBuildable::OnCreated();
    // m_queues has to be filled by now: MakeEntry checks indices against it, and would turn each
    // one into -1 if it were empty.
    InitProcesses();
    RequestTimeUpdates();
}

void MOIndustry::OnEditorModeChanged()
{
    MOBuildable::OnEditorModeChanged();
    // Outside driving OnTimeUpdate returns only the base's answer, so updates are requested anew
    // when driving begins.
    if (GetMapKindWorld() && GetMapKindWorld()->IsDriving())
        RequestTimeUpdates();
}

// Matches the exact, case-sensitive name and gives the first hit; a later process of the same name
// still runs in OnTimeUpdate but cannot be reached by name. The pointer refers into m_processes
// and is good only until that table is rebuilt.
MOIndustry::Process* MOIndustry::Find(const std::string& name, size_t* index)
{
    for (size_t i = 0; i < m_processNames.size(); ++i)
        if (m_processNames[i] == name) {
            if (index)
                *index = i;
            return &m_processes[i];
        }
    return nullptr;
}

const MOIndustry::Process* MOIndustry::GetProcess(const std::string& name) const
{
    return const_cast<MOIndustry*>(this)->Find(name);
}

std::vector<std::string> MOIndustry::GetProcessNames() const
{
    return m_processNames;
}

// Tells whether a run could go ahead now, without changing anything. An input is judged by its
// queue's total count, and an entry without a queue sets no condition, so a process with empty
// lists can always run.
bool MOIndustry::CanRun(size_t index) const
{
    const Process& p = m_processes[index];
    for (const IOEntry& in : p.inputs)
        if (ProductQueue* q = GetQueue(size_t(in.queue)); in.queue >= 0 && q && q->GetCount() < in.amount)
            return false;
    // An output needs the room, and no conflicting queue holding units.
    for (const IOEntry& out : p.outputs)
        if (ProductQueue* q = GetQueue(size_t(out.queue)); out.queue >= 0 && q) {
            // A queue at or over its size has room 0, not a negative room. With size 100, a count
            // of 70 leaves 30, so an output of 40 has to wait; a count of 120 leaves 0.
            const int32_t room = q->GetCount() >= q->GetSize() ? 0 : q->GetSize() - q->GetCount();
            if (room < out.amount || q->IsBlockedByConflict())
                return false;
        }
    return true;
}

bool MOIndustry::CallScript(const char* signature, const std::string& name)
{
    return GetMapKindWorld() && GetMapKindWorld()->CallScriptWithText(*this, signature, name);
}

void MOIndustry::StartRun(size_t index)
{
    Process& p = m_processes[index];
    // The time varies by up to 0.1 either way, so a duration of 10 becomes 9.9 to 10.1. A duration
    // under 0.1 can come out below zero, which OnTimeUpdate treats as already over.
    p.remaining = p.duration + CXRandomFloat(-0.1f, 0.1f);
    // These two flags let the script consume and produce once each per run; a new start clears
    // them.
    p.inputsConsumed = false;
    p.outputsProduced = false;
    // The message marks a series of runs, not each run: announced stays set until StopAnnounce
    // clears it, so three runs back to back post one Process-Start.
    if (!p.announced) {
        p.announced = true;
        PostToSelf("Process-Start", m_processNames[index].c_str());
    }
    // The phase is set before the script is called, so that a script answering from inside the
    // call finds phase 1. Set afterwards, its PerformProcessStarted would be refused. The process
    // then stays in phase 1 until the script accepts or cancels.
    p.phase = 1;
    CallScript("$void@Industry::NotifyProcessStarted(string)", m_processNames[index]);
}

// Phase 3 holds the process until the script calls PerformProcessFinished. As in StartRun, it is
// set before the call so that an answer from inside the call is accepted.
void MOIndustry::FinishRun(size_t index)
{
    m_processes[index].phase = 3;
    CallScript("$void@Industry::NotifyProcessFinished(string)", m_processNames[index]);
}

// Posts Process-Stop only after a Process-Start, so an idle process that is checked at every
// update does not post it again and again.
void MOIndustry::StopAnnounce(size_t index)
{
    Process& p = m_processes[index];
    if (!p.announced)
        return;
    p.announced = false;
    PostToSelf("Process-Stop", m_processNames[index].c_str());
}

// The base update runs first, even with the clock paused. Processes advance only in build state 2
// while driving; otherwise their phase and remaining time stay as they are.
bool MOIndustry::OnTimeUpdate(float step)
{
    const bool built = MOBuildable::OnTimeUpdate(step);
    MapKindWorld* world = GetMapKindWorld();
    if (!world || world->IsClockPaused())
        return true;
    if (GetBuildState() != 2 || !world->IsDriving())
        return built;
    // A script call may change the table (a mesh change): walk by index.
    for (size_t i = 0; i < m_processes.size(); ++i) {
        Process& p = m_processes[i];
        if (!p.enabled)
            continue;
        // Phases 1 and 3 have no branch: there the process waits for the script and no time is
        // counted. Phase 0 is tried again at each update, so a process short of stock starts by
        // itself once its queues allow it.
        if (p.phase == 0) {
            if (CanRun(i))
                StartRun(i);
            else
                StopAnnounce(i);
        } else if (p.phase == 2) {
            // A run whose time is already out (a very short one, or one whose
            // outputs were produced early) finishes rather than wait forever.
            if (p.remaining > 0.0f && step < p.remaining)
                p.remaining -= step;
            else
                FinishRun(i);
        }
    }
    // True whenever the table has a process, disabled and waiting ones included.
    return built || !m_processes.empty();
}

// Disabling in mid-run freezes the run: phase and remaining time are kept, OnTimeUpdate skips the
// process, and enabling it again carries on from there. Setting the value it already has does
// nothing, so no message is repeated.
void MOIndustry::SetProcessEnabled(const std::string& name, bool enabled)
{
    size_t index = 0;
    Process* p = Find(name, &index);
    if (!p || p->enabled == enabled)
        return;
    p->enabled = enabled;
    if (enabled) {
        RequestTimeUpdates();
        // Only a process in mid-run is announced here, because disabling it posted Process-Stop.
        // An idle one is announced by StartRun once it can run.
        if (p->phase != 0 && !p->announced) {
            p->announced = true;
            PostToSelf("Process-Start", name.c_str());
        }
    } else {
        StopAnnounce(index);
    }
}

bool MOIndustry::SetProcessDuration(const std::string& name, float duration)
{
    Process* p = Find(name);
    if (!p)
        return false;
    // Takes effect at the next StartRun; a run under way keeps the time it was given.
    p->duration = duration;
    return true;
}

// Removes the conditions along with the goods: with both lists empty CanRun answers true, so an
// enabled process goes on cycling without touching a queue. False means the name is unknown.
bool MOIndustry::ClearProcess(const std::string& name)
{
    Process* p = Find(name);
    if (!p)
        return false;
    p->inputs.clear();
    p->outputs.clear();
    return true;
}

// Adds, changes or removes the entry for a queue and product, which together are its key, so one
// queue can have entries for several products. Returns null on success, or the exception text;
// nothing changes when one of the three checks fails.
const char* MOIndustry::SetProcessIO(const std::string& name, bool input, int32_t queue, const KUID& product,
                                     int32_t amount)
{
    Process* p = Find(name);
    if (!p)
        return input ? "Industry.SetProcessInput> named process not found"
                     : "Industry.SetProcessOutput> named process not found";
    if (queue < 0 || size_t(queue) >= m_queues.size())
        return input ? "Industry.SetProcessInput> product queue not on this industry"
                     : "Industry.SetProcessOutput> product queue not on this industry";
    if (!FindProductSpec(product).Get())
        return input ? "Industry.SetProcessInput> asset is not product kind"
                     : "Industry.SetProcessOutput> asset is not product kind";
    if (amount < 0)
        amount = 0;
    std::vector<IOEntry>& list = input ? p->inputs : p->outputs;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].queue == queue && list[i].productKUID == product) {
            // With 10 stored, 25 overwrites it and 0 removes the entry; -3 was raised to 0 above
            // and removes it too. The erase shifts the list, so the function returns at once and
            // does not go on with the loop.
            if (amount > 0)
                list[i].amount = amount;
            else
                list.erase(list.begin() + std::ptrdiff_t(i));
            return nullptr;
        }
    list.push_back(MakeEntry(amount, queue, product));
    return nullptr;
}

// Compares addresses and gives -1 for a null queue or one of another owner. The range checks in
// SetProcessIO and GetProcessIO turn that into their "not on this industry" text.
int32_t MOIndustry::IndexOfQueue(const ProductQueue* queue) const
{
    for (size_t i = 0; queue && i < m_queues.size(); ++i)
        if (m_queues[i].get() == queue)
            return int32_t(i);
    return -1;
}

const char* MOIndustry::GetProcessIO(const std::string& name, bool input, int32_t queue, const KUID& product,
                                     int32_t& amount) const
{
    // Zeroed before the checks, so the caller has a value to push after an error too. A pair that
    // is not listed is no error: the result is null and the amount stays 0.
    amount = 0;
    const Process* p = GetProcess(name);
    if (!p)
        return input ? "Industry.GetProcessInput> named process not found"
                     : "Industry.GetProcessOutput> named process not found";
    if (queue < 0 || size_t(queue) >= m_queues.size())
        return input ? "Industry.GetProcessInput> product queue not on this industry"
                     : "Industry.GetProcessOutput> product queue not on this industry";
    if (!FindProductSpec(product).Get())
        return input ? "Industry.GetProcessInput> asset is not product kind"
                     : "Industry.GetProcessOutput> asset is not product kind";
    for (const IOEntry& e : input ? p->inputs : p->outputs)
        if (e.queue == queue && e.productKUID == product) {
            amount = e.amount;
            break;
        }
    return nullptr;
}

const char* MOIndustry::ConsumeInputs(Process& p)
{
    if (p.inputsConsumed)
        return "Industry.ConsumeInputs> called twice";
    p.inputsConsumed = true;
    for (const IOEntry& in : p.inputs) {
        ProductQueue* q = GetQueue(size_t(in.queue));
        if (in.queue < 0 || !q)
            continue;
        // A negative amount would turn into a huge unsigned count, so it is taken as 0.
        uint32_t left = in.amount > 0 ? uint32_t(in.amount) : 0;
        // One call may remove less than is wanted, so the front entry is asked repeatedly: with 10
        // wanted and 4 removed, the next call asks for 6. The loop ends when the queue runs empty,
        // and the break keeps it from spinning on an entry that gives nothing.
        while (left > 0 && q->GetEntryCount() > 0) {
            const uint32_t removed = q->RemoveProduct(0, left);
            if (removed == 0)
                break;
            left -= removed;
        }
    }
    return nullptr;
}

const char* MOIndustry::ProduceOutputs(Process& p)
{
    if (p.outputsProduced)
        return "Industry.ProduceOutputs> called twice";
    p.outputsProduced = true;
    for (const IOEntry& out : p.outputs) {
        ProductQueue* q = GetQueue(size_t(out.queue));
        if (out.queue >= 0 && q && out.product.Get() && out.amount > 0)
            q->AddProduct(out.product, uint32_t(out.amount), nullptr, true);
    }
    // Producing ends the countdown: a run in phase 2 finishes at the next update, whatever time it
    // had left. If this is called in phase 1, the run finishes at the first update after the
    // script accepts the start.
    p.remaining = 0.0f;
    return nullptr;
}

// The script's acceptance of a start; only now does the countdown begin. It is taken in phase 1
// only, so a late or repeated call gets the error text and leaves the phase alone.
const char* MOIndustry::PerformProcessStarted(const std::string& name)
{
    Process* p = Find(name);
    if (!p)
        return "Industry.PerformProcessStarted> unknown process name";
    if (p->phase != 1)
        return "Industry.PerformProcessStarted> called at wrong time";
    p->phase = 2;
    return nullptr;
}

// Turns the start down and goes back to idle. The process stays enabled and announced, so the next
// update starts it again if CanRun still holds. Inputs already consumed are not put back.
const char* MOIndustry::PerformProcessCancelled(const std::string& name)
{
    Process* p = Find(name);
    if (!p)
        return "Industry.PerformProcessCancelled> unknown process name";
    if (p->phase != 1)
        return "Industry.PerformProcessCancelled> called at wrong time";
    p->phase = 0;
    return nullptr;
}

const char* MOIndustry::PerformProcessFinished(const std::string& name)
{
    Process* p = Find(name);
    if (!p)
        return "Industry.PerformProcessFinished> unknown process name";
    if (p->phase != 3)
        return "Industry.PerformProcessFinished> called at wrong time";
    // Back to idle: for an enabled process the next update either begins another run or, if it
    // cannot run, posts Process-Stop.
    p->phase = 0;
    return nullptr;
}

const char* MOIndustry::PerformProcessInput(const std::string& name, bool& answer)
{
    answer = false;
    size_t index = 0;
    Process* p = Find(name, &index);
    if (!p)
        return "Industry.PerformProcessInput> unknown process name";
    if (p->phase < 1 || p->phase > 3)
        return "Industry.PerformProcessInput> called at wrong time";
    // Asked again because the queues may have changed since StartRun. Too little stock or room is
    // not an error: the answer is false, nothing is consumed, and the script may ask again within
    // the same run.
    answer = CanRun(index);
    return answer ? ConsumeInputs(*p) : nullptr;
}

const char* MOIndustry::PerformProcessOutput(const std::string& name)
{
    Process* p = Find(name);
    if (!p)
        return "Industry.PerformProcessOutput> unknown process name";
    // Outputs may be produced before, during or after the countdown, but not while idle. Unlike
    // the input call, this one does not ask CanRun first.
    if (p->phase < 1 || p->phase > 3)
        return "Industry.PerformProcessOutput> called at wrong time";
    return ProduceOutputs(*p);
}

// The order and widths must match ReadProfileRecord: version, process count, then for each process
// an enabled byte, the input list, the output list and a 4-byte duration. Names, phase and
// remaining time are not written, so processes are matched by position and a run does not resume
// after loading.
void MOIndustry::WriteProfileRecord(CXStream& stream) const
{
    StreamWriteInt32(stream, int32_t(kProfileVersion));
    StreamWriteInt32(stream, int32_t(m_processes.size()));
    const auto writeList = [&](const std::vector<IOEntry>& list) {
        StreamWriteInt32(stream, int32_t(list.size()));
        for (const IOEntry& e : list) {
            StreamWriteInt32(stream, e.amount);
            StreamWriteInt32(stream, e.queue);
            WriteKUIDToStream(stream, e.productKUID);
        }
    };
    for (const Process& p : m_processes) {
        stream.WriteByte(p.enabled ? 1 : 0);
        writeList(p.inputs);
        writeList(p.outputs);
        float duration = p.duration;
        stream.Write(&duration, 4);
    }
}

// Versions 100 and 101 differ only in the duration that ends each process; with 100 a process
// keeps the duration it has. False means the table is unchanged, though the stream may have been
// read partway.
bool MOIndustry::ReadProfileRecord(CXStream& stream)
{
    using MOIndustryLocal::ReadU32;
    uint32_t version = 0;
    if (!ReadU32(stream, version) || (version != 100 && version != 101)) {
        VoskLogContext::LogToCurrent(3, "MOIndustry::LoadProfileData> Unknown file format version.", GetAssetKUID());
        return false;
    }
    uint32_t count = 0;
    char text[96];
    // The limit is tested before the count sizes the saved list, so a damaged number cannot ask
    // for a huge allocation.
    if (!ReadU32(stream, count) || count > kMaxProcesses) {
        std::snprintf(text, sizeof text, "MOIndustry::LoadProfileData> damaged data (saved process count=%d)",
                      int32_t(count));
        VoskLogContext::LogToCurrent(3, text, GetAssetKUID());
        return false;
    }
    // Everything is read before anything changes: a record that ends early
    // or whose counts run past its bytes changes nothing.
    struct Saved
    {
        bool enabled = false;
        std::vector<IOEntry> inputs, outputs;
        float duration = 0.0f;
    };
    std::vector<Saved> saved(count);
    const auto readList = [&](std::vector<IOEntry>& out) {
        uint32_t n = 0;
        // The size is worked out in 64 bits, since a large count times the record size could wrap
        // in 32 and pass the test.
        if (!ReadU32(stream, n) || uint64_t(n) * kIORecordSize > stream.GetBytesLeft())
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t amount = 0, queue = -1;
            KUID product;
            if (stream.ReadBytes(&amount, 4) != 4 || stream.ReadBytes(&queue, 4) != 4 ||
                !ReadKUIDFromStream(stream, product))
                return false;
            if (!product.IsNull())
                product = KOBResolveLocalObsoletion(product);
            // MakeEntry checks the saved queue index against the present queues, so one that no
            // longer exists becomes -1.
            out.push_back(MakeEntry(amount, queue, product));
        }
        return true;
    };
    for (Saved& s : saved) {
        uint8_t enabled = 0;
        // The chain reads in record order and stops at the first failure, so its terms must not be
        // reordered.
        if (stream.ReadBytes(&enabled, 1) != 1 || !readList(s.inputs) || !readList(s.outputs) ||
            (version == 101 && stream.ReadBytes(&s.duration, 4) != 4)) {
            VoskLogContext::LogToCurrent(3, "MOIndustry::LoadProfileData> damaged data", GetAssetKUID());
            return false;
        }
        s.enabled = enabled != 0;
    }
    // Compared only after all processes are read, so on this failure the stream already stands at
    // the end of the record.
    if (count != m_processes.size()) {
        VoskLogContext::LogToCurrent(2, "MOIndustry::LoadProfileData> Saved data doesn't match asset", GetAssetKUID());
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        Process& p = m_processes[i];
        p.enabled = saved[i].enabled;
        p.inputs = std::move(saved[i].inputs);
        p.outputs = std::move(saved[i].outputs);
        if (version == 101)
            p.duration = saved[i].duration;
        // The record holds no run state, so a run under way is dropped and the process starts over
        // from idle.
        p.phase = 0;
        p.announced = p.inputsConsumed = p.outputsProduced = false;
        p.remaining = 0.0f;
    }
    return true;
}

// Registers the natives once per program, however often it is called. Each signature pairs with
// the member that reads its arguments by position, counted from 1, so a changed parameter list
// needs the same change in that member.
void MOIndustry::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Native = GSRuntime::GSCPPNativeFunction<MOIndustry>;
        GSMachine& m = GSMachine::Get();
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$bool@Industry::GetProcessStarted(string)", &MOIndustry::NativeGetProcessStarted},
            {"$bool@Industry::GetProcessEnabled(string)", &MOIndustry::NativeGetProcessEnabled},
            {"$void@Industry::SetProcessEnabled(string,bool)", &MOIndustry::NativeSetProcessEnabled},
            {"$float@Industry::GetProcessDuration(string)", &MOIndustry::NativeGetProcessDuration},
            {"$void@Industry::SetProcessDuration(string,float)", &MOIndustry::NativeSetProcessDuration},
            {"$void@Industry::ClearProcess(string)", &MOIndustry::NativeClearProcess},
            {"$string[]@Industry::GetProcessNameList()", &MOIndustry::NativeGetProcessNameList},
            {"$int@Industry::GetProcessInput(string,ProductQueue,Asset)", &MOIndustry::NativeGetProcessInput},
            {"$int@Industry::GetProcessOutput(string,ProductQueue,Asset)", &MOIndustry::NativeGetProcessOutput},
            {"$void@Industry::SetProcessInput(string,ProductQueue,Asset,int)", &MOIndustry::NativeSetProcessInput},
            {"$void@Industry::SetProcessOutput(string,ProductQueue,Asset,int)", &MOIndustry::NativeSetProcessOutput},
            {"$ProductQueue@Industry::GetProcessIOQueue(string,bool,int)", &MOIndustry::NativeGetProcessIOQueue},
            {"$Asset@Industry::GetProcessIOProduct(string,bool,int)", &MOIndustry::NativeGetProcessIOProduct},
            {"$int@Industry::GetProcessIOAmount(string,bool,int)", &MOIndustry::NativeGetProcessIOAmount},
            {"$void@Industry::PerformProcessStarted(string)", &MOIndustry::NativePerformProcessStarted},
            {"$void@Industry::PerformProcessCancelled(string)", &MOIndustry::NativePerformProcessCancelled},
            {"$void@Industry::PerformProcessFinished(string)", &MOIndustry::NativePerformProcessFinished},
            {"$bool@Industry::PerformProcessInput(string)", &MOIndustry::NativePerformProcessInput},
            {"$void@Industry::PerformProcessOutput(string)", &MOIndustry::NativePerformProcessOutput},
        };
        for (const auto& n : natives)
            m.AddNative(new Native("Industry", n.signature, n.function));
    });
}

namespace MOIndustryLocal {

std::string Name(GSRuntime::GSStack* stack)
{
    // Argument 1 is the process name. Null text is replaced because a std::string must not be
    // built from a null pointer.
    const char* text = GSRuntime::GSNativeArgText(stack, 1);
    return text ? text : "";
}

// The queue and product arguments at i and i + 1: a queue of another owner
// (or of no script object) is matched by nobody; a null asset names no product.
bool QueueAndProduct(GSRuntime::GSStack* stack, int i, ProductQueue*& queue, KUID& product)
{
    GSNativeArgs args(stack);
    GSOAsset* asset = nullptr;
    if (!args.GetObject(i, queue, true) || !args.GetObject(i + 1, asset, true))
        return false;
    product = asset ? asset->GetKUID() : KUID::Null();
    return true;
}

} // namespace MOIndustryLocal

void MOIndustry::NativeGetProcessNameList(GSRuntime::GSStack* stack)
{
    GSRuntime::GSContext* context = GSRuntime::GSNativeSelfContext(this);
    auto* array = new GSRuntime::GSArray(context, true);
    // Sized first so that the loop can fill the slots by index; the names keep the order of the
    // process table.
    array->Resize(int64_t(m_processNames.size()));
    for (size_t i = 0; i < m_processNames.size(); ++i) {
        auto* text = new GSRuntime::GSString(context, m_processNames[i].c_str());
        array->SetReference(int64_t(i), text->GetInstance(nullptr), false, nullptr);
    }
    stack->PushNewArray(array);
}

// Serves both the input and the output getter. The arguments are 1 name, 2 queue and 3 asset;
// after an error the 0 left by GetProcessIO is pushed.
void MOIndustry::GetIONative(GSRuntime::GSStack* stack, bool input)
{
    ProductQueue* queue = nullptr;
    KUID product;
    if (!MOIndustryLocal::QueueAndProduct(stack, 2, queue, product))
        return;
    int32_t amount = 0;
    MOIndustryLocal::Raise(GetProcessIO(MOIndustryLocal::Name(stack), input, IndexOfQueue(queue), product, amount));
    stack->PushInt(amount);
}

// Arguments 1 to 3 are as in GetIONative. The amount is argument 4, and 0 or less removes a listed
// entry.
void MOIndustry::SetIONative(GSRuntime::GSStack* stack, bool input)
{
    ProductQueue* queue = nullptr;
    KUID product;
    if (!MOIndustryLocal::QueueAndProduct(stack, 2, queue, product))
        return;
    MOIndustryLocal::Raise(SetProcessIO(MOIndustryLocal::Name(stack), input, IndexOfQueue(queue), product,
                                        GSRuntime::GSNativeArgInt(stack, 4)));
}

void MOIndustry::NativeGetProcessInput(GSRuntime::GSStack* stack)
{
    GetIONative(stack, true);
}

void MOIndustry::NativeGetProcessOutput(GSRuntime::GSStack* stack)
{
    GetIONative(stack, false);
}

void MOIndustry::NativeSetProcessInput(GSRuntime::GSStack* stack)
{
    SetIONative(stack, true);
}

void MOIndustry::NativeSetProcessOutput(GSRuntime::GSStack* stack)
{
    SetIONative(stack, false);
}

// Argument 2 picks the inputs when nonzero, else the outputs, and argument 3 is a zero-based
// position. With three entries 0 to 2 are valid; 3 or -1 gives null without an exception, which
// only an unknown name raises. The pointer refers into the process's list, so use it before that
// list changes.
const MOIndustry::IOEntry* MOIndustry::EntryArg(GSRuntime::GSStack* stack)
{
    const Process* p = GetProcess(MOIndustryLocal::Name(stack));
    if (!p) {
        MOIndustryLocal::Raise("Industry.GetProcessOutput> named process not found");
        return nullptr;
    }
    const std::vector<IOEntry>& list = GSRuntime::GSNativeArgInt(stack, 2) != 0 ? p->inputs : p->outputs;
    const int32_t n = GSRuntime::GSNativeArgInt(stack, 3);
    return n >= 0 && size_t(n) < list.size() ? &list[size_t(n)] : nullptr;
}

void MOIndustry::NativeGetProcessIOQueue(GSRuntime::GSStack* stack)
{
    const IOEntry* e = EntryArg(stack);
    ProductQueue* queue = e && e->queue >= 0 ? GetQueue(size_t(e->queue)) : nullptr;
    // Only a queue the world made as a script object can be handed out.
    stack->PushNativeObject(queue ? queue->GetScriptObject(GSRuntime::GSNativeSelfContext(this)) : nullptr, nullptr);
}

void MOIndustry::NativeGetProcessIOProduct(GSRuntime::GSStack* stack)
{
    const IOEntry* e = EntryArg(stack);
    auto* context = dynamic_cast<HolvarScriptContext*>(GSRuntime::GSNativeSelfContext(this));
    // Pushes 0 when there is no such entry, its product is null, or the context is not a
    // HolvarScriptContext.
    stack->PushValue(e && !e->productKUID.IsNull() && context ? context->GetScriptAsset(e->productKUID) : 0);
}

// Answers from announced, not from the phase: it stays true between back-to-back runs, and turns
// false when the process is disabled, even in mid-run.
void MOIndustry::NativeGetProcessStarted(GSRuntime::GSStack* stack)
{
    const Process* p = GetProcess(MOIndustryLocal::Name(stack));
    stack->PushInt(p && p->announced ? 1 : 0);
}

void MOIndustry::NativeGetProcessEnabled(GSRuntime::GSStack* stack)
{
    const Process* p = GetProcess(MOIndustryLocal::Name(stack));
    stack->PushInt(p && p->enabled ? 1 : 0);
}

void MOIndustry::NativeSetProcessEnabled(GSRuntime::GSStack* stack)
{
    SetProcessEnabled(MOIndustryLocal::Name(stack), GSRuntime::GSNativeArgInt(stack, 2) != 0);
}

void MOIndustry::NativeGetProcessDuration(GSRuntime::GSStack* stack)
{
    const Process* p = GetProcess(MOIndustryLocal::Name(stack));
    if (!p)
        MOIndustryLocal::Raise("Industry.SetProcessInput> named process not found");
    // An unknown name still gets a result, 0, after the exception is raised.
    stack->PushFloat(p ? p->duration : 0.0f);
}

void MOIndustry::NativeSetProcessDuration(GSRuntime::GSStack* stack)
{
    if (!SetProcessDuration(MOIndustryLocal::Name(stack), GSRuntime::GSNativeArgFloat(stack, 2)))
        MOIndustryLocal::Raise("Industry.SetProcessInput> named process not found");
}

void MOIndustry::NativeClearProcess(GSRuntime::GSStack* stack)
{
    if (!ClearProcess(MOIndustryLocal::Name(stack)))
        MOIndustryLocal::Raise("Industry.GetProcessOutput> named process not found");
}

// Picks the list and position as EntryArg does, and answers 0 for a position outside the list.
void MOIndustry::NativeGetProcessIOAmount(GSRuntime::GSStack* stack)
{
    const Process* p = GetProcess(MOIndustryLocal::Name(stack));
    if (!p) {
        MOIndustryLocal::Raise("Industry.GetProcessOutput> named process not found");
        stack->PushInt(0);
        return;
    }
    const std::vector<IOEntry>& list = GSRuntime::GSNativeArgInt(stack, 2) != 0 ? p->inputs : p->outputs;
    const int32_t n = GSRuntime::GSNativeArgInt(stack, 3);
    stack->PushInt(n >= 0 && size_t(n) < list.size() ? list[size_t(n)].amount : 0);
}

void MOIndustry::NativePerformProcessStarted(GSRuntime::GSStack* stack)
{
    MOIndustryLocal::Raise(PerformProcessStarted(MOIndustryLocal::Name(stack)));
}

void MOIndustry::NativePerformProcessCancelled(GSRuntime::GSStack* stack)
{
    MOIndustryLocal::Raise(PerformProcessCancelled(MOIndustryLocal::Name(stack)));
}

void MOIndustry::NativePerformProcessFinished(GSRuntime::GSStack* stack)
{
    MOIndustryLocal::Raise(PerformProcessFinished(MOIndustryLocal::Name(stack)));
}

// False without an exception means the queues cannot serve the run at present; an unknown name or
// a wrong phase gives false together with one.
void MOIndustry::NativePerformProcessInput(GSRuntime::GSStack* stack)
{
    bool answer = false;
    MOIndustryLocal::Raise(PerformProcessInput(MOIndustryLocal::Name(stack), answer));
    stack->PushInt(answer ? 1 : 0);
}

void MOIndustry::NativePerformProcessOutput(GSRuntime::GSStack* stack)
{
    MOIndustryLocal::Raise(PerformProcessOutput(MOIndustryLocal::Name(stack)));
}
