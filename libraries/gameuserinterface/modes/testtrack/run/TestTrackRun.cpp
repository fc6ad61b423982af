/*
 * Keeps a background worker in step with the displayed world, and stores and prepares tests. Each
 * frame UpdateModule compares the focus train's controls and orders with the last ones: a change
 * restarts the worker from a fresh snapshot, otherwise the clock's advance is posted for it to
 * play. Snapshots and graphs come back tagged with a generation, and those not of the current one
 * are dropped. The rest writes and reads the previous test's settings, picks the train that takes
 * part, and tracks and reverts engine edits.
 */
#include "run/TestTrackRun.h"

#include "spec/EngineSpec.h"

#include <cstring>

namespace {

Zel::PString RunTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Appends the value's raw bytes in the machine's own order, which is enough for comparing states
// within one run of the program. T must be trivially copyable.
template <typename T>
void Put(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

} // namespace

void TestTrackRun::StartWorker()
{
    // Both calls move the generation on: from 4 the destroy makes it 5 and the start 6, so a job
    // still queued from 4 no longer matches. If the start fails, m_hasWorker is false and nothing
    // is posted.
    DestroyWorker();
    ++m_generation;
    m_hasWorker = m_worker.Start(m_generation);
}

void TestTrackRun::DestroyWorker()
{
    if (m_hasWorker)
        m_worker.Destroy();
    m_hasWorker = false;
    // Whatever the old worker still posts is now of an earlier generation.
    ++m_generation;
}

std::vector<uint8_t> TestTrackRun::SerialiseControls(const TestTrackControls& c)
{
    // Every mode: the mode itself and every hand control, so that any change
    // of one of them is seen.
    std::vector<uint8_t> out;
    Put(out, c.controlMode);
    Put(out, c.control0);
    // The throttle signed by the reverser: negative in reverse, 0 in neutral.
    const float signedThrottle = c.reverser == 0 ? -c.throttle : c.reverser == 1 ? 0.0f : c.throttle;
    Put(out, signedThrottle);
    Put(out, c.controlByte);
    Put(out, c.trainBrake);
    Put(out, c.independentBrake);
    Put(out, c.dynamicBrake);
    Put(out, c.control1);
    Put(out, c.control2);
    Put(out, c.control3);
    Put(out, c.reverser);
    Put(out, c.control4);
    return out;
}

bool TestTrackRun::CaptureControlState()
{
    // In other modes nothing is compared and the last state is kept.
    if (m_world.GetMode() != 0)
        return false;
    TestTrackControls controls;
    if (!m_world.GetFocusControls(controls)) {
        // With the old state forgotten, the next focus train's controls become the new baseline
        // and do not count as a change.
        m_lastControls.reset();
        return false;
    }
    std::vector<uint8_t> state = SerialiseControls(controls);
    // The orders the worker's driver runs are the train's state as much as its controls are.
    const std::vector<uint8_t> orders = m_world.GetFocusOrders();
    Put(state, uint32_t(orders.size()));
    state.insert(state.end(), orders.begin(), orders.end());
    bool restarted = false;
    if (m_lastControls) {
        // A snapshot just applied may have moved the controls itself. That difference is taken as
        // the new baseline, since restarting the worker for its own result would repeat without
        // end.
        if (!m_snapshotApplied && *m_lastControls != state) {
            ResyncWorker(false);
            restarted = true;
        }
        m_snapshotApplied = false;
    }
    m_lastControls = std::move(state);
    return restarted;
}

void TestTrackRun::UpdateModule()
{
    if (!m_hasWorker || !m_world.IsClockRunning())
        return;
    // Read before CaptureControlState, which clears the flag.
    const bool applied = m_snapshotApplied;
    const bool changed = CaptureControlState();
    const float now = m_world.GetClockTime();
    // Only an undisturbed frame is played: with the last time 12.0 and now 12.5, the worker gets
    // 12.0 to 12.5. After a snapshot or a restart that span no longer joins on to the worker's
    // state, so it is skipped, and the time stored below starts the next one.
    if (!applied && !changed)
        m_worker.PostPlay(m_lastClockTime, now);
    m_lastClockTime = now;
}

void TestTrackRun::ResyncWorker(bool fromZero)
{
    // The clock is reset even without a worker, and before the snapshot is taken, so that the
    // snapshot starts from zero too.
    if (fromZero)
        m_world.SetClockTime(0.0f);
    if (!m_hasWorker)
        return;
    std::unique_ptr<TestTrackSnapshot> snapshot = m_world.TakeSnapshot();
    // Saved before ClearGraphs empties the display. The list travels with the restart, and graphs
    // are loaded again in OnWorkerGraphsReady.
    TagContainer selection = m_world.SaveGraphList();
    m_world.ClearGraphs();
    m_worker.PostRestart(std::move(snapshot), fromZero, std::move(selection));
}

void TestTrackRun::SeekTo(float time)
{
    if (m_hasWorker)
        m_worker.PostSeek(time);
}

void TestTrackRun::ApplySnapshot(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot)
{
    if (!m_hasWorker || generation != m_generation || !snapshot)
        return;
    m_world.ApplySnapshot(*snapshot);
    m_snapshotApplied = true;
}

void TestTrackRun::OnWorkerGraphsReady(uint64_t generation, TagContainer selection)
{
    if (!m_hasWorker || generation != m_generation)
        return;
    m_world.LoadGraphList(selection);
}

TagContainer TestTrackPreviousTest::Write(bool courseExists) const
{
    TagContainer out = TagContainer::MakeNew();
    // A course that still exists is stored by its KUID alone; otherwise the duration and sections
    // are written out so the test can be rebuilt without it.
    if (courseExists && !course.IsNull()) {
        out.SetKUID(RunTag("kuid"), course);
    } else {
        out.SetInt(RunTag("duration"), duration);
        out.SetSoup(RunTag("track-sections"), WriteTrackSections(sections));
    }
    out.SetInt(RunTag("interface-units"), interfaceUnits);
    if (hasTrain) {
        TagContainer cars = TagContainer::MakeNew();
        for (size_t i = 0; i < train.size(); ++i) {
            TagContainer car = TagContainer::MakeNew();
            car.SetKUID(RunTag("car-kuid"), train[i].kuid);
            car.SetInt(RunTag("car-dir"), train[i].reversed ? 1 : 0);
            cars.SetSoup(RunTag(std::to_string(i).c_str()), car);
        }
        out.SetSoup(RunTag("train"), cars);
    }
    TagContainer list = graphs.IsAssigned() ? graphs : TagContainer::MakeNew();
    out.SetSoup(RunTag("graphs"), list);
    return out;
}

TestTrackPreviousTest TestTrackPreviousTest::Read(const TagContainer& section, const TestTrackPreviousTest& defaults)
{
    // An unassigned section gives the defaults whole. In an assigned one, a missing duration,
    // track sections or units keep their default, while a missing course or train reads as none.
    TestTrackPreviousTest test = defaults;
    if (!section.IsAssigned())
        return test;
    test.course = section.GetAsKUID(RunTag("kuid"), KUID());
    test.duration = section.GetInt(RunTag("duration"), defaults.duration);
    if (section.HasTag(RunTag("track-sections")))
        ReadTrackSections(section.GetSoup(RunTag("track-sections")), test.sections);
    test.interfaceUnits = section.GetInt(RunTag("interface-units"), defaults.interfaceUnits);
    test.train.clear();
    const TagContainer cars = section.GetSoup(RunTag("train"));
    test.hasTrain = cars.IsAssigned() && cars.GetTagCount() > 0;
    for (uint64_t i = 0; test.hasTrain && i < cars.GetTagCount(); ++i) {
        // Cars are read by position, not by the index Write names them with, so their stored order
        // is the train's order.
        const TagContainer car = cars.GetSoupAt(i);
        if (!car.IsAssigned())
            continue;
        test.train.push_back({car.GetAsKUID(RunTag("car-kuid"), KUID()), car.GetInt(RunTag("car-dir"), 0) != 0});
    }
    TagContainer list = TagContainer::MakeNew();
    list.CopyFrom(section.GetSoup(RunTag("graphs")));
    test.graphs = list.IsAssigned() ? list : TagContainer::MakeNew();
    return test;
}

TestTrackTrainChoice TestTrackChooseTrain(const std::vector<TestTrackTrainInfo>& trains)
{
    TestTrackTrainChoice choice;
    const TestTrackTrainInfo* best = nullptr;
    for (const TestTrackTrainInfo& train : trains) {
        if (train.allDerailed || train.vehicles == 0) {
            choice.destroy.push_back(train.id);
            continue;
        }
        // A train with a lead beats one without, then more vehicles win, and a tie keeps the
        // earlier. Of 5 vehicles without a lead, 2 with and 3 with, the last is chosen.
        if (!best || (!best->hasLead && train.hasLead) ||
            (best->hasLead == train.hasLead && train.vehicles > best->vehicles))
            best = &train;
    }
    // Here the destroy list holds just the derailed and empty trains.
    if (!best)
        return choice;
    // Only the train that would take part is refused for steam, and nothing
    // is destroyed then.
    if (best->hasSteam) {
        choice.steam = true;
        // Drops the derailed and empty trains already gathered by the loop.
        choice.destroy.clear();
        return choice;
    }
    choice.chosen = best->id;
    // Derailed and empty trains are passed over because the first loop listed them, so no id is
    // added twice.
    for (const TestTrackTrainInfo& train : trains)
        if (train.id != best->id && !(train.allDerailed || train.vehicles == 0))
            choice.destroy.push_back(train.id);
    return choice;
}

void TestTrackEngineEdits::SetEdited(const KUID& engine, bool edited)
{
    if (edited)
        m_edited.insert(engine);
    else
        m_edited.erase(engine);
}

bool TestTrackRevertEngine(EngineSpec* spec, const TagContainer& assetConfig)
{
    // Tested before the replacement, so a missing asset configuration leaves the spec as it was.
    if (!spec || !assetConfig.IsAssigned())
        return false;
    spec->ReplaceConfig(assetConfig);
    return true;
}
