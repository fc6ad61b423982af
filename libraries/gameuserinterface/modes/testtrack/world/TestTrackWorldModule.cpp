#include "world/TestTrackWorldModule.h"
#include "world/TestTrackCourseGround.h"
#include "world/TestTrackCourseMarks.h"

#include "driver/DrivingTrainAdapters.h"
#include "module/lyrTestTrackHUD.h"

#include "cameras/oCameraExternal.h"
#include "cameras/oCameraRoaming.h"
#include "graph/TestTrackCourseBuild.h"
#include "graph/WorldCel.h"
#include "index/AssetIndex.h"
#include "kuid/KUID.h"
#include "assetapi/KOBAssetData.h"
#include "kinds/SpecKinds.h"
#include "spec/EngineSpecCache.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "state/W2OwnerWindow.h"
#include "state/W2WorldState.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"
#include "state/WorldClock.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr const char* kPreviousTest = "testtrack-previous-test";
// The worker world's fixed step: thirty frames a simulated second.
constexpr float kWorkerStep = 1.0f / 30.0f;

std::string Localised(const std::string& key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key.c_str(), true);
    return text.Text() ? text.Text() : key;
}

std::string KUIDText(const KUID& kuid)
{
    const Zel::PString text = kuid.ToString();
    return text.Text() ? text.Text() : "";
}

// The course asset's spec, when the asset loads one. A course whose driver commands are not installed (or are faulty) loads all
// the same, as a route with missing assets does: its sections stand and the
// spawn names each order it cannot make. Its dependencies are those commands
// only (an unknown one counts as a faulty dependency too), so only a course
// that is faulty itself is refused. A course runs no scripts of its own.
const TestTrackCourseAssetSpec* FindCourseSpec(const KUID& course, SpecReference& holder)
{
    bool lacking = false;
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(course, false);
        lacking = record && !record->IsFaulty() &&
                  (record->HasMissingDependencies() || record->HasAssetGotFaultyDependencies());
    }
    if (lacking)
        Zel::LogWarning("TestTrackWorldModule::FindCourseSpec> %s loads without driver commands it names",
                        KUIDText(course).c_str());
    KUID wanted = course;
    KOBGetSpecFromAsset(holder, nullptr, wanted, &SpecTypeTestFor<TestTrackCourseSpec>, false, lacking);
    return dynamic_cast<const TestTrackCourseAssetSpec*>(holder.As<TestTrackCourseSpec>());
}

std::vector<TrainConsistEntry> Entries(const std::vector<TestTrackPreviousTest::Car>& consist)
{
    std::vector<TrainConsistEntry> entries;
    for (const TestTrackPreviousTest::Car& car : consist)
        if (!car.kuid.IsNull())
            entries.push_back({car.kuid, std::string(), !car.reversed});
    return entries;
}

// The world's trains go (their vehicles with them) and the entries' train
// stands at the start; false when no train could be made.
bool SpawnAt(TrainList& list, const std::vector<TrainConsistEntry>& entries, const Trackpos& start,
             bool replacing = true)
{
    for (TrainControls* train : replacing ? list.GetTrains() : std::vector<TrainControls*>())
        train->DestroyTrain(false);
    if (entries.empty() || !start.GetStretch())
        return false;
    TrainControls* train = list.CreateTrain(entries, start, 0, false);
    // Its front end at the start, as a train placed there later stands.
    return train && train->Reposition(start);
}

// The driver's messages for the main thread go to the world's owner
// window, as a module's close request does; a world without one drops them.
TestTrackDrivingWorld::Poster OwnerWindowPoster(W2WorldState& world)
{
    return [&world](const std::string& message, const std::string& argument) {
        CXMessageTarget* target = world.GetOwnerWindow() ? world.GetOwnerWindow()->GetMessageTarget() : nullptr;
        if (!target) {
            Zel::LogWarning("TestTrackWorldModule::PostToMainThread> \"%s\" has no window to go to", message.c_str());
            return;
        }
        auto posted = std::make_unique<CXMessage>(CXString(message.c_str()), target,
                                                  std::vector<CXString>{CXString(argument.c_str())});
        CXMessagePostTask::Get().Post(target, std::move(posted), CXMessagePostTask::KeepAlive(), CXUnixTimeMillis());
    };
}

template <typename T>
void Put(CXStream& stream, const T& value)
{
    stream.Write(&value, sizeof value);
}

template <typename T>
bool Take(CXStream& stream, T& value)
{
    return stream.ReadBytes(&value, sizeof value) == sizeof value;
}

} // namespace

bool LoadTestTrackCourseInto(const TestTrackWorldTrains& trains, const KUID& course, const KUID& vehicle,
                             const std::vector<TrainConsistEntry>& defaultConsist, TestTrackLoadedCourse& loaded,
                             const std::vector<TestTrackTrackSection>& defaultSections, int32_t defaultDuration,
                             const TestTrackMarkPlacer& marks)
{
    loaded = TestTrackLoadedCourse();
    if (!trains.list || !trains.cel)
        return false;
    TestTrackPreviousTest previous;
    if (course.IsNull())
        previous = TestTrackPreviousTest::Read(KOBGetSettingsSection(kPreviousTest), TestTrackPreviousTest());
    const KUID wanted = course.IsNull() ? previous.course : course;
    if (!wanted.IsNull()) {
        SpecReference holder;
        const TestTrackCourseAssetSpec* spec = FindCourseSpec(wanted, holder);
        if (!spec) {
            if (!course.IsNull()) {
                Zel::LogError("W2WorldStateLoadSave::LoadTestTrackCourse> unable to load test spec");
                return false;
            }
            // The previous test's course went: its own sections stand.
            loaded.sections = previous.sections;
            loaded.duration = previous.duration;
        } else {
            loaded.course = spec->GetKUID();
            loaded.duration = spec->GetDuration();
            spec->GetTrackSections(loaded.sections);
        }
    } else {
        loaded.sections = previous.sections;
        loaded.duration = previous.duration;
    }
    if (course.IsNull() && loaded.sections.empty()) {
        loaded.sections = defaultSections;
        if (loaded.duration <= 0)
            loaded.duration = defaultDuration;
    }
    std::vector<TrainConsistEntry> consist;
    if (!vehicle.IsNull())
        consist.push_back({vehicle, std::string(), true});
    else
        consist = Entries(previous.train);
    if (consist.empty())
        consist = defaultConsist;

    for (TrainControls* train : trains.list->GetTrains())
        train->DestroyTrain(false);
    loaded.start = BuildTestTrackCourseTrack(*trains.cel, TestTrackCoursePlan::Make(loaded.sections), marks);
    if (trains.ground)
        BuildTestTrackCourseGround(*trains.ground, *trains.cel, loaded.start);
    if (!loaded.sections.empty() && !SpawnAt(*trains.list, consist, loaded.start))
        loaded.problems.push_back(
            Localised("$testtrack_train_spawn_failed") + (vehicle.IsNull() ? "" : " " + KUIDText(vehicle)));
    if (WorldClock* clock = trains.list->GetOwner() ? trains.list->GetOwner()->GetWorldClock() : nullptr)
        clock->ResetGameTime();
    return true;
}

TestTrackTrainCourse TestTrackWorldTrainState::GetCourse() const
{
    if (m_builds || !m_course)
        return m_built;
    return m_course();
}

namespace {

// The list's trains that have vehicles (an emptied train waits for the list to delete it).
std::vector<TrainControls*> TrainsWithVehicles(const TrainList& list)
{
    std::vector<TrainControls*> trains;
    for (TrainControls* train : list.GetTrains())
        if (!train->GetVehicles().empty())
            trains.push_back(train);
    return trains;
}

// The train holds the consist's vehicles in its order (forward), or in the
// opposite order, each turned (as a train turned round holds them).
bool HoldsConsist(const TrainControls& train, const std::vector<TrainConsistEntry>& consist, bool turned)
{
    const std::vector<TrainVehicle*>& vehicles = train.GetVehicles();
    if (vehicles.size() != consist.size())
        return false;
    for (size_t i = 0; i < consist.size(); ++i) {
        const TrainVehicle* v = vehicles[turned ? consist.size() - 1 - i : i];
        if (v->GetVehicleKUID() != consist[i].kuid || v->IsReversedInTrain() != (turned == consist[i].facesForward))
            return false;
    }
    return true;
}

} // namespace

void TestTrackWorldTrainState::Save(CXStream& stream)
{
    const TestTrackTrainCourse course = GetCourse();
    const std::vector<TrainControls*> trains = TrainsWithVehicles(m_trains);
    Put(stream, kMagic);
    Put(stream, uint32_t(course.sections.size()));
    for (const TestTrackTrackSection& section : course.sections) {
        Put(stream, section.length);
        Put(stream, section.curveRadius);
        Put(stream, section.gradient);
    }
    Put(stream, uint32_t(trains.size()));
    for (TrainControls* train : trains) {
        Put(stream, uint32_t(train->GetVehicles().size()));
        for (TrainVehicle* vehicle : train->GetVehicles()) {
            WriteKUIDToStream(stream, vehicle->GetVehicleKUID());
            Put(stream, uint8_t(vehicle->IsReversedInTrain() ? 1 : 0));
        }
        // The front's stretch by its offset from the course's run-in.
        Trackpos front;
        const bool placed = train->GetFrontEndPosition(front) && front.GetStretch() && course.start.GetStretch();
        Put(stream, uint8_t(placed ? 1 : 0));
        Put(stream, int32_t(placed ? front.stretchId - course.start.stretchId : 0));
        Put(stream, placed ? front.distance : 0.0f);
        Put(stream, uint8_t(placed && front.forward ? 1 : 0));
        Put(stream, train->throttle);
        Put(stream, train->trainBrakeSetting);
        Put(stream, train->locoBrakeSetting);
        Put(stream, train->reverser);
        Put(stream, train->dynamicBrakeMode);
        for (TrainVehicle* vehicle : train->GetVehicles())
            Put(stream, vehicle->GetVelocity());
        if (m_drivers)
            m_drivers->SaveDriver(*train, stream);
        else
            Put(stream, uint8_t(0));
    }
}

bool TestTrackWorldTrainState::Load(CXStream& stream)
{
    struct Record
    {
        std::vector<TrainConsistEntry> consist;
        bool placed = false;
        int32_t stretch = 0;
        float distance = 0.0f;
        uint8_t forward = 1;
        float throttle = 0.0f, trainBrake = 0.0f, locoBrake = 0.0f;
        int32_t reverser = 1, dynamicBrake = 0;
        std::vector<float> speeds;
        TestTrackDrivers::Record driver;
    };
    constexpr uint32_t kMost = 4096;
    uint32_t magic = 0, sectionCount = 0, count = 0;
    if (!Take(stream, magic) || magic != kMagic || !Take(stream, sectionCount) || sectionCount > kMost)
        return false;
    std::vector<TestTrackTrackSection> sections(sectionCount);
    for (TestTrackTrackSection& section : sections)
        if (!Take(stream, section.length) || !Take(stream, section.curveRadius) || !Take(stream, section.gradient))
            return false;
    if (!Take(stream, count) || count > kMost)
        return false;
    std::vector<Record> records(count);
    for (Record& r : records) {
        uint32_t vehicles = 0;
        if (!Take(stream, vehicles) || vehicles > kMost)
            return false;
        for (uint32_t i = 0; i < vehicles; ++i) {
            TrainConsistEntry entry;
            uint8_t reversed = 0;
            if (!ReadKUIDFromStream(stream, entry.kuid) || !Take(stream, reversed))
                return false;
            entry.facesForward = reversed == 0;
            r.consist.push_back(std::move(entry));
        }
        uint8_t placed = 0;
        if (!Take(stream, placed) || !Take(stream, r.stretch) || !Take(stream, r.distance) || !Take(stream, r.forward) ||
            !Take(stream, r.throttle) || !Take(stream, r.trainBrake) || !Take(stream, r.locoBrake) ||
            !Take(stream, r.reverser) || !Take(stream, r.dynamicBrake))
            return false;
        r.placed = placed != 0;
        r.speeds.resize(vehicles);
        for (float& speed : r.speeds)
            if (!Take(stream, speed))
                return false;
        if (!TestTrackDrivers::ReadRecord(stream, r.driver))
            return false;
    }
    // Whole: only now does any train change. A builder lays the course and
    // makes the trains when they are not the saved ones.
    if (m_builds) {
        auto same = [&] {
            const auto& had = m_built.sections;
            if (!m_built.start.GetStretch() || had.size() != sections.size())
                return false;
            for (size_t i = 0; i < had.size(); ++i)
                if (had[i].length != sections[i].length || had[i].curveRadius != sections[i].curveRadius ||
                    had[i].gradient != sections[i].gradient)
                    return false;
            const std::vector<TrainControls*> trains = TrainsWithVehicles(m_trains);
            if (trains.size() != records.size())
                return false;
            for (size_t i = 0; i < trains.size(); ++i)
                if (trains[i]->GetVehicles().size() != records[i].consist.size())
                    return false;
            return true;
        };
        if (!same()) {
            // The drivers leave the trains before the trains go.
            if (m_drivers)
                m_drivers->RemoveAll();
            for (TrainControls* train : m_trains.GetTrains())
                train->DestroyTrain(false);
            m_built.sections = sections;
            if (m_clearMarks)
                m_clearMarks();
            m_built.start = BuildTestTrackCourseTrack(m_cel, TestTrackCoursePlan::Make(sections), m_marks);
            for (const Record& r : records)
                if (!SpawnAt(m_trains, r.consist, m_built.start, false))
                    Zel::LogWarning("TestTrackWorldTrainState::Load> a train of %zu vehicles could not be made",
                                    r.consist.size());
        }
    }
    const Trackpos start = GetCourse().start;
    const std::vector<TrainControls*> trains = TrainsWithVehicles(m_trains);
    for (size_t i = 0; i < records.size() && i < trains.size(); ++i) {
        const Record& r = records[i];
        TrainControls& train = *trains[i];
        // A train the state has turned round (its vehicles the other way
        // about) turns here too, before its front is placed.
        if (!HoldsConsist(train, r.consist, false) && HoldsConsist(train, r.consist, true))
            train.Reverse(true);
        if (r.placed && start.GetStretch()) {
            const Trackpos front(&m_cel, uint32_t(start.stretchId + r.stretch), r.distance, r.forward);
            if (front.GetStretch())
                train.Reposition(front);
        }
        train.throttle = r.throttle;
        train.trainBrakeSetting = r.trainBrake;
        train.locoBrakeSetting = r.locoBrake;
        train.reverser = r.reverser;
        train.dynamicBrakeMode = r.dynamicBrake;
        const std::vector<TrainVehicle*>& vehicles = train.GetVehicles();
        for (size_t v = 0; v < vehicles.size() && v < r.speeds.size(); ++v)
            vehicles[v]->SetVelocity(r.speeds[v]);
        if (m_drivers)
            m_drivers->Restore(train, r.driver);
    }
    return true;
}

void TestTrackWorldTrainState::Step(float dt)
{
    m_trains.Update(dt);
    if (m_drivers)
        m_drivers->Update();
}

void TestTrackWorldTrainState::Sample(TestTrackWorldSample& sample)
{
    sample.clear();
    // Names are what the results files and graphs are known by: a second
    // train or vehicle of one name gets " (2)", a third " (3)", ...
    std::map<std::string, int32_t> seen;
    auto distinct = [&seen](std::string name) {
        const int32_t count = ++seen[name];
        return count == 1 ? name : name + " (" + std::to_string(count) + ")";
    };
    for (TrainControls* train : m_trains.GetTrains()) {
        if (train->GetVehicles().empty())
            continue;
        TestTrackTrainSample s;
        s.id = train->GetId();
        s.displayName = distinct(train->GetDisplayName());
        s.velocity = train->GetVelocityOfTrain();
        s.reverser = train->reverser;
        s.throttle = train->throttle;
        s.dynamicBrake = train->dynamicBrakeMode;
        s.trainBrake = train->trainBrakeSetting;
        s.independentBrake = train->locoBrakeSetting;
        for (TrainVehicle* vehicle : train->GetVehicles()) {
            TestTrackVehicleSample v;
            v.id = vehicle->GetVehicleId();
            v.displayName = distinct(KUIDText(vehicle->GetVehicleKUID()));
            // The vehicles' forces are not read here.
            v.hasPhysics = false;
            s.vehicles.push_back(std::move(v));
        }
        sample.push_back(std::move(s));
    }
}

void TestTrackWorldDialogs::OpenWantSave(const std::string& text, bool, std::function<void(int32_t)> onResult)
{
    // Leave without saving (2) on OK, else stay (1): nothing is saved here.
    Ask(text, [onResult](bool confirmed) {
        if (onResult)
            onResult(confirmed ? 2 : 1);
    });
}

void TestTrackWorldDialogs::Ask(const std::string& text, std::function<void(bool)> answer)
{
    m_question = text;
    m_answer = std::move(answer);
}

bool TestTrackWorldDialogs::Answer(bool confirmed)
{
    if (!m_answer)
        return false;
    const std::function<void(bool)> answer = std::move(m_answer);
    m_answer = nullptr;
    answer(confirmed);
    return true;
}

TestTrackWorldServices::TestTrackWorldServices(W2WorldState& world, TestTrackDrivingWorld& driving,
                                               TestTrackWorldDialogs& dialogs,
                                               TrainList& trains, WorldCel& cel, TestTrackLoadedCourse loaded,
                                               std::vector<TrainConsistEntry> defaultConsist)
    : TestTrackTrainWorld(trains, cel, TestTrackCourseMarks::For(world),
                          [&world] { TestTrackCourseMarks::ClearObjects(world); }),
      m_driving(driving), m_dialogs(dialogs), m_list(trains),
      m_loaded(std::move(loaded)), m_defaultConsist(std::move(defaultConsist))
{
    m_problems = m_loaded.problems;
    SetCourseStart(m_loaded.start);
}

std::vector<std::string> TestTrackWorldServices::GiveCourseOrders(DrivingTrain& train, const KUID& course)
{
    std::vector<std::string> problems;
    TrainControls* controls = FindTrain(train);
    if (!m_drivers || !controls || controls->GetVehicles().empty())
        return problems;
    if (!m_drivers->GiveOrders(*controls, ReadTestTrackCourseOrders(course), problems,
                               Localised("$testtrack_driver_command_add_failed")))
        problems.push_back(Localised("$testtrack_driver_command_add_failed"));
    return problems;
}

std::shared_ptr<DriverCommands> TestTrackWorldServices::GetDriverCommands(DrivingTrain& train)
{
    TrainControls* controls = FindTrain(train);
    DriverScript* driver = m_drivers && controls ? m_drivers->GetDriver(*controls) : nullptr;
    return driver ? driver->GetDriverCommandsRef() : nullptr;
}

std::vector<TestTrackOrderChoice> TestTrackWorldServices::GetOrderChoices()
{
    std::vector<TestTrackOrderChoice> choices;
    if (DriverCommandList* list = m_drivers ? m_drivers->GetCommandList() : nullptr)
        for (const std::shared_ptr<DriverCommand>& command : list->GetCommands()) {
            const std::string name = GetAssetName(command->GetKUID());
            choices.push_back({command->GetKUID(), name.empty() ? KUIDText(command->GetKUID()) : name});
        }
    return choices;
}

bool TestTrackWorldServices::QueueOrder(DrivingTrain& train, const KUID& command)
{
    TrainControls* controls = FindTrain(train);
    return m_drivers && controls && m_drivers->QueueOrder(*controls, command);
}

void TestTrackWorldServices::DriveLoadedTrain()
{
    if (m_driving.GetTrainCount() == 0)
        return;
    if (DrivingTrain* train = m_driving.GetTrainAt(0))
        for (std::string& line : GiveCourseOrders(*train, m_loaded.course))
            m_problems.push_back(std::move(line));
}

void TestTrackWorldServices::PlaceAtCourseStart(DrivingTrain& train, const KUID& course)
{
    TestTrackTrainWorld::PlaceAtCourseStart(train, course);
    const std::vector<std::string> problems = GiveCourseOrders(train, course);
    if (!problems.empty()) {
        std::string log;
        for (const std::string& line : problems)
            log += (log.empty() ? "" : "\n") + line;
        ShowResults(Localised("$testtrack_load_results"), log);
    }
}

bool TestTrackWorldServices::IsWhollyDerailed(DrivingTrain& train)
{
    TrainControls* controls = FindTrain(train);
    if (!controls || controls->GetVehicles().empty())
        return false;
    const std::vector<TrainVehicle*>& vehicles = controls->GetVehicles();
    return std::all_of(vehicles.begin(), vehicles.end(), [](TrainVehicle* v) { return v->IsDerailed(); });
}

bool TestTrackWorldServices::HasLeadVehicle(DrivingTrain& train)
{
    TrainControls* controls = FindTrain(train);
    return controls && !controls->GetVehicles().empty();
}

void TestTrackWorldServices::DestroyTrain(DrivingTrain& train)
{
    if (TrainControls* controls = FindTrain(train); controls && m_drivers)
        m_drivers->RemoveDriver(*controls);
    TestTrackTrainWorld::DestroyTrain(train);
    // Its vehicles left it: the module's pointers to them now answer as detached.
    m_driving.Retire(train);
}

void TestTrackWorldServices::ContinueClose(bool close)
{
    if (!close)
        m_dialogs.PostCancelClose();
    else if (m_close)
        m_close();
}

TagContainer TestTrackWorldServices::SaveGraphList()
{
    return m_saveGraphs ? m_saveGraphs() : TagContainer::MakeNew();
}

void TestTrackWorldServices::ClearGraphs()
{
    if (m_clearGraphs)
        m_clearGraphs();
}

std::vector<TestTrackPreviousTest::Car> TestTrackWorldServices::GetDefaultConsist()
{
    std::vector<TestTrackPreviousTest::Car> cars;
    for (const TrainConsistEntry& entry : m_defaultConsist)
        cars.push_back({entry.kuid, !entry.facesForward});
    return cars;
}

int32_t TestTrackWorldServices::SpawnTestTrain(const std::vector<TestTrackPreviousTest::Car>& consist,
                                               const KUID& course, std::string& log)
{
    for (size_t i = m_driving.GetTrainCount(); i-- > 0;)
        if (DrivingTrain* train = m_driving.GetTrainAt(i))
            DestroyTrain(*train);
    // Any driver left goes before the list's trains do.
    if (m_drivers)
        m_drivers->RemoveAll();
    if (!SpawnAt(m_list, Entries(consist), GetCourseStart())) {
        log = Localised("$testtrack_train_spawn_failed");
        return 1;
    }
    DrivingTrain* spawned = m_driving.GetTrainCount() > 0 ? m_driving.GetTrainAt(0) : nullptr;
    const std::vector<std::string> problems = spawned ? GiveCourseOrders(*spawned, course) : std::vector<std::string>();
    for (const std::string& line : problems)
        log += (log.empty() ? "" : "\n") + line;
    return int32_t(problems.size());
}

void TestTrackWorldServices::ReloadEngineSpec(const KUID& engine)
{
    if (!TestTrackRevertEngine(EngineSpecCache::Find(engine).get(), KOBGetAssetConfig(engine)))
        Zel::LogWarning("TestTrackWorldServices::ReloadEngineSpec> %s has no running spec or configuration to revert to",
                        KUIDText(engine).c_str());
}

void TestTrackWorldServices::ShowResults(const std::string& title, const std::string& log)
{
    m_dialogs.OpenWarning(title + "\n" + log);
}

void TestTrackWorldServices::OpenNewTestDialog()
{
    if (m_openNewTest)
        m_openNewTest();
}

bool TestTrackWorldServices::GetLoadedCourse(KUID& course, int32_t& duration,
                                             std::vector<TestTrackTrackSection>& sections)
{
    if (m_loaded.sections.empty())
        return false;
    course = m_loaded.course;
    duration = m_loaded.duration;
    sections = m_loaded.sections;
    return true;
}

TestTrackWorldModuleParts::TestTrackWorldModuleParts(W2WorldState& w, const TestTrackWorldTrains& trains,
                                                     TestTrackLoadedCourse loaded,
                                                     std::vector<TrainConsistEntry> defaultConsist,
                                                     MakeWorkerTrain makeWorkerTrain,
                                                     TestTrackDrivingWorld::Poster toMainThread,
                                                     MakeDriverCommand makeCommand)
    : world(w), driving(w, *trains.list, &Localised, toMainThread ? std::move(toMainThread) : OwnerWindowPoster(w)),
      external(CreateActor<oCameraExternal>(actors, &cameraWorld, 1)),
      roaming(CreateActor<oCameraRoaming>(actors, cameraWorld, &inputBits, &buttonBits)),
      cameras(actors, *external, *roaming, nullptr, [this](const void* target) { return ResolveTarget(target); }),
      drivers(*trains.list,
              [&w, makeCommand = std::move(makeCommand)](const KUID& kuid) {
                  return makeCommand ? makeCommand(w, kuid) : std::shared_ptr<DriverCommand>();
              },
              false),
      services(w, driving, dialogs, *trains.list, *trains.cel, std::move(loaded), std::move(defaultConsist)),
      trainState(*trains.list, *trains.cel,
                 [this] {
                     return TestTrackTrainCourse{module ? module->GetCourse().sections
                                                        : std::vector<TestTrackTrackSection>(),
                                                 services.GetCourseStart()};
                 }),
      queue(w),
      worker(trainState, std::move(makeWorkerTrain), queue, kWorkerStep),
      displayed(*w.GetWorldClock(), trainState,
                TestTrackDisplayedState::Hooks{
                    [this] { return module ? module->GetMode() : 0; },
                    [this](int32_t& controlMode) -> TrainControlsBase* {
                        DrivingTrain* focus = module ? module->GetFocusTrain() : nullptr;
                        if (!focus)
                            return nullptr;
                        controlMode = focus->GetControlMode();
                        return &focus->GetControls();
                    },
                    [this] { return services.SaveGraphList(); }, [this] { services.ClearGraphs(); },
                    [this](const TagContainer& list) {
                        // The worker's graphs are ready: the HUD shows the selection.
                        if (lyrTestTrackHUD* hud = module ? module->GetTestTrackHUD() : nullptr)
                            hud->GetTestHUD().LoadGraphList(list);
                    },
                    [this] {
                        DrivingTrain* focus = module ? module->GetFocusTrain() : nullptr;
                        TrainControls* train = focus ? driving.TrainOf(*focus) : nullptr;
                        return train ? drivers.GetOrderBytes(*train) : std::vector<uint8_t>();
                    }})
{
    services.SetDrivers(&drivers);
    trainState.SetDrivers(&drivers);
}

TestTrackWorldModuleParts::~TestTrackWorldModuleParts() = default;

bool TestTrackWorldModule::GetView(WorldCoordinate& eye, WorldCoordinate& target)
{
    switch (cameras.GetActive()) {
    case DrivingCameraRig::Camera::External:
        if (!external->GetTarget())
            return false;
        // A train is followed at its camera focus (on its front vehicle until
        // the user moves it); the camera's place follows the target as it stands now.
        for (size_t i = 0; i < driving.GetTrainCount(); ++i)
            if (TrainControls* train = driving.TrainOf(*driving.GetTrainAt(i)))
                train->UpdateCameraFocus(0.0f);
        external->UpdateView(0.0f);
        eye = cameras.GetExternalPosition();
        target = cameras.GetExternalTargetPosition();
        return true;
    case DrivingCameraRig::Camera::Roaming: {
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        cameras.RoamingGetView(target, pitch, yaw, distance);
        eye = cameras.GetRoamingCameraPosition();
        return true;
    }
    default:
        return false;
    }
}

CameraTarget* TestTrackWorldModuleParts::ResolveTarget(const void* target)
{
    for (size_t i = 0; i < driving.GetTrainCount(); ++i) {
        auto* train = static_cast<DrivingTrainOverTrainControls*>(driving.GetTrainAt(i));
        if (target == static_cast<const DrivingTrain*>(train))
            return &train->GetTrainControls();
        for (DrivingVehicle* vehicle : train->GetVehicles())
            if (target == static_cast<const DrivingVehicle*>(vehicle))
                return &train->GetTrainControls();
    }
    return nullptr;
}

TestTrackWorldModule::TestTrackWorldModule(W2WorldState& w, const TestTrackWorldTrains& trains,
                                           TestTrackLoadedCourse loaded,
                                           std::vector<TrainConsistEntry> defaultConsist,
                                           MakeWorkerTrain makeWorkerTrain, TestTrackDrivingWorld::Poster toMainThread,
                                           MakeDriverCommand makeCommand)
    : TestTrackWorldModuleParts(w, trains, std::move(loaded), std::move(defaultConsist), std::move(makeWorkerTrain),
                                std::move(toMainThread), std::move(makeCommand)),
      TestTrack(driving, cameras, dialogs, services, displayed, worker)
{
    module = this;
    // Every installed general driver command is offered in the test; the
    // train the course load spawned gets its driver and the course's orders.
    drivers.OfferCommands(FindTestTrackGeneralCommands(AssetIndex::Global()));
    services.DriveLoadedTrain();
    queue.Attach(GetRun());
    services.SetCloser([this] { RequestQuit(); });
    // The graph list is the test-track HUD's, when the module has one.
    services.SetGraphHooks(
        [this] {
            TagContainer list = TagContainer::MakeNew();
            if (lyrTestTrackHUD* hud = GetTestTrackHUD())
                hud->GetTestHUD().SaveGraphList(list);
            return list;
        },
        [this] {
            if (lyrTestTrackHUD* hud = GetTestTrackHUD())
                hud->GetTestHUD().ClearGraphs();
        },
        {});
}

void TestTrackWorldModule::UpdateInFence(float step)
{
    TestTrack::UpdateInFence(step);
    Update(step);
}

TagContainer TestTrackWorldModule::WriteDriverCommands()
{
    DrivingTrain* focus = GetFocusTrain();
    TrainControls* train = focus ? driving.TrainOf(*focus) : nullptr;
    return WriteTestTrackDriverOrders(train ? drivers.GetOrders(*train) : std::vector<TestTrackDriverOrder>());
}

TestTrackWorldModule::~TestTrackWorldModule()
{
    // Jobs the worker queued on this world reach nothing once the run goes.
    queue.Detach();
    module = nullptr;
}

TestTrackModuleJobs& TestTrackModuleJobs::Install()
{
    static TestTrackModuleJobs* installed = [] {
        // The worker's services first: a worker world's module is theirs.
        TestTrackWorkerJobs::Install();
        static TestTrackModuleJobs jobs(W2WorldJobServices::Get());
        W2WorldJobServices::Install(&jobs);
        return &jobs;
    }();
    return *installed;
}

void TestTrackModuleJobs::SetFinder(Finder finder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_finder = std::move(finder);
}

void TestTrackModuleJobs::SetWorkerTrainMaker(TestTrackWorldModuleParts::MakeWorkerTrain make)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_makeWorkerTrain = std::move(make);
}

void TestTrackModuleJobs::SetDriverCommandMaker(TestTrackWorldModuleParts::MakeDriverCommand make)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_makeCommand = std::move(make);
}

TestTrackWorldModuleParts::MakeDriverCommand TestTrackModuleJobs::GetDriverCommandMaker()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_makeCommand;
}

void TestTrackModuleJobs::SetMainThreadPoster(TestTrackDrivingWorld::Poster poster)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_poster = std::move(poster);
}

void TestTrackModuleJobs::SetMainThreadPoster(const W2WorldState& world, TestTrackDrivingWorld::Poster poster)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (poster)
        m_posters[&world] = std::move(poster);
    else
        m_posters.erase(&world);
}

void TestTrackModuleJobs::SetDriverKeys(const W2WorldState& world, std::vector<KeyboardMap::KeyBinding> keys)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (keys.empty())
        m_keys.erase(&world);
    else
        m_keys[&world] = std::move(keys);
}

void TestTrackModuleJobs::SetDefaultConsist(std::vector<TrainConsistEntry> consist)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_defaultConsist = std::move(consist);
}

void TestTrackModuleJobs::SetDefaultSections(std::vector<TestTrackTrackSection> sections, int32_t duration)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_defaultSections = std::move(sections);
    m_defaultDuration = duration;
}

void TestTrackModuleJobs::SetNextVehicle(const W2WorldState& world, const KUID& vehicle)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_nextVehicle[&world] = vehicle;
}

TestTrackWorldTrains TestTrackModuleJobs::Find(W2WorldState& world)
{
    Finder finder;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        finder = m_finder;
    }
    return finder ? finder(world) : TestTrackWorldTrains();
}

void TestTrackModuleJobs::SetCourseGround(const W2WorldState& world, Ground* ground)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (ground)
        m_grounds[&world] = ground;
    else
        m_grounds.erase(&world);
}

void TestTrackModuleJobs::LoadTestTrackCourse(W2WorldState& world, const KUID& course, CXStream* data)
{
    TestTrackWorldTrains trains = Find(world);
    if (!trains.list || !trains.cel) {
        m_inner.LoadTestTrackCourse(world, course, data);
        return;
    }
    KUID vehicle;
    std::vector<TrainConsistEntry> defaultConsist;
    std::vector<TestTrackTrackSection> defaultSections;
    int32_t defaultDuration = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_nextVehicle.find(&world);
        if (found != m_nextVehicle.end()) {
            vehicle = found->second;
            m_nextVehicle.erase(found);
        }
        defaultConsist = m_defaultConsist;
        defaultSections = m_defaultSections;
        defaultDuration = m_defaultDuration;
        if (const auto ground = m_grounds.find(&world); !trains.ground && ground != m_grounds.end())
            trains.ground = ground->second;
    }
    TestTrackLoadedCourse loaded;
    // The world is emptied of its objects (the old course's marks among them) before the course is laid.
    TestTrackCourseMarks::ClearObjects(world);
    if (!LoadTestTrackCourseInto(trains, course, vehicle, defaultConsist, loaded, defaultSections, defaultDuration,
                                 TestTrackCourseMarks::For(world)))
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_loaded[&world] = std::move(loaded);
}

std::unique_ptr<HolvarInterfaceModule> TestTrackModuleJobs::CreateModule(W2WorldState& world, W2ModuleKind kind)
{
    if (kind != W2ModuleKind::TestTrack)
        return m_inner.CreateModule(world, kind);
    const TestTrackWorldTrains trains = Find(world);
    if (!trains.list || !trains.cel || !world.GetWorldClock()) {
        Zel::LogWarning("TestTrackModuleJobs::CreateModule> the world has no trains to test");
        return m_inner.CreateModule(world, kind);
    }
    TestTrackLoadedCourse loaded;
    std::vector<TrainConsistEntry> defaultConsist;
    TestTrackWorldModuleParts::MakeWorkerTrain makeWorkerTrain;
    TestTrackWorldModuleParts::MakeDriverCommand makeCommand;
    TestTrackDrivingWorld::Poster poster;
    std::optional<TestTrackHUDParts> hud;
    std::vector<KeyboardMap::KeyBinding> keys;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (const auto parts = m_hudParts.find(&world); parts != m_hudParts.end())
            hud.emplace(parts->second);
        const auto found = m_loaded.find(&world);
        if (found != m_loaded.end()) {
            loaded = std::move(found->second);
            m_loaded.erase(found);
        }
        defaultConsist = m_defaultConsist;
        makeWorkerTrain = m_makeWorkerTrain;
        makeCommand = m_makeCommand;
        const auto own = m_posters.find(&world);
        poster = own != m_posters.end() ? own->second : m_poster;
        if (const auto bound = m_keys.find(&world); bound != m_keys.end())
            keys = bound->second;
    }
    auto module = std::make_unique<TestTrackWorldModule>(world, trains, std::move(loaded), std::move(defaultConsist),
                                                         std::move(makeWorkerTrain), std::move(poster),
                                                         std::move(makeCommand));
    if (hud)
        module->SetHUDParts(*hud);
    // Bound as the module's interface starts.
    module->GetDrivingWorld().SetControlSetBindings(std::move(keys));
    return module;
}

void TestTrackModuleJobs::SetHUDParts(const W2WorldState& world, const TestTrackHUDParts* parts)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_hudParts.erase(&world);
    if (parts)
        m_hudParts.emplace(&world, *parts);
}

void TestTrackModuleJobs::StartDriverModule(HolvarInterfaceModule& module, W2ModuleKind kind)
{
    auto* testTrack = kind == W2ModuleKind::TestTrack ? dynamic_cast<TestTrackWorldModule*>(&module) : nullptr;
    if (!testTrack) {
        m_inner.StartDriverModule(module, kind);
        return;
    }
    testTrack->InitSession();
    testTrack->BeginDriving();
    testTrack->InitInterface();
    testTrack->GetDrivingWorld().MarkLoaded();
    // What the course load met, shown as the world's load results are.
    const std::vector<std::string>& problems = testTrack->GetServices().GetLoadProblems();
    if (!problems.empty()) {
        std::string log;
        for (const std::string& line : problems)
            log += (log.empty() ? "" : "\n") + line;
        testTrack->GetServices().ShowResults(Localised("$testtrack_load_results"), log);
    }
}
