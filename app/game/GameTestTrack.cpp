#include "GameTestTrack.h"

#include "GameSessionWorld.h"
#include "GameTestTrackPicture.h"
#include "Win32.h"

#include "DriveSession.h"
#include "graph/WorldCel.h"
#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "hud/TestTrackHUD.h"
#include "state/WorldClock.h"
#include "world/TestTrackWorldModule.h"
#include "world/VehicleTrainWorld.h"
#include "world/VehicleWorld.h"

#include <future>

namespace game {

namespace {

constexpr uint32_t kTitleColour = 0xE8E8E8, kTextColour = 0x8FDBFF, kPromptColour = 0xFBC927, kWarningColour = 0xFF7060;

std::string KUIDText(const KUID& kuid)
{
    return std::string(kuid.ToString().TextOrEmpty());
}

} // namespace

// The test track world's vehicles' part: its trains in one list, its vehicles
// kept (and deleted) by the train world.
struct GameTestTrackModule::Inside
{
    struct ListedTrains final : VehicleTrainWorld
    {
        TrainList* list = nullptr;
        WorldCel* cel = nullptr;
        TrainList* GetTrainList() const override { return list; }
        WorldCel* GetTrackCell() const override { return cel; }
    };

    explicit Inside(W2WorldState& world) : vehicles(&world, &cel, nullptr, &trains), list(trains, &world)
    {
        trains.list = &list;
        trains.cel = &cel;
        trains.SetVehicleWorld(&vehicles);
    }
    // The vehicles go while their trains and world stand.
    ~Inside() { trains.DeleteVehicles(); }

    WorldCel cel;
    ListedTrains trains;
    VehicleWorld vehicles;
    TrainList list;
};

// The worker's copy of the test train: a vehicles' part of its own in the
// worker world, where the seed lays the course and makes the trains.
struct GameTestTrackModule::WorkerTrain final : TestTrackTrainState
{
    explicit WorkerTrain(W2WorldState& world) : parts(world), state(parts.list, parts.cel) {}
    void Save(CXStream& stream) override { state.Save(stream); }
    bool Load(CXStream& stream) override { return state.Load(stream); }
    void Step(float dt) override { state.Step(dt); }
    void Sample(TestTrackWorldSample& sample) override { state.Sample(sample); }

    Inside parts;
    TestTrackWorldTrainState state;
};

GameTestTrackModule::GameTestTrackModule(GameSessionWorld& world)
    : GameModule(world),
      m_picture(std::make_unique<GameTestTrackPicture>([this](const std::function<void()>& body) { return OnWorld(body); })),
      m_world(std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TestTrack")))
{
}

bool GameTestTrackModule::OnWorld(const std::function<void()>& body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!m_world->PostJob([body, done] {
            body();
            done->set_value();
        }))
        return false;
    finished.wait();
    return true;
}

std::unique_ptr<GameTestTrackModule> GameTestTrackModule::Open(GameSessionWorld& world,
                                                               const drive::DriveOptions& options,
                                                               const GameTestTrackRequest& request, std::string& error)
{
    // The session's train is the one tried when neither the launch nor a previous test names one.
    std::vector<TrainConsistEntry> sample;
    {
        drive::DriveSession session;
        drive::DriveRequest load;
        load.route = options.route;
        load.session = options.session;
        if (!session.Load(load, error))
            return nullptr;
        for (const drive::DriveVehicleView& vehicle : session.TrainVehicles())
            sample.push_back({vehicle.kuid, std::string(), true});
    }
    TestTrackModuleJobs& jobs = TestTrackModuleJobs::Install();
    jobs.SetDefaultConsist(std::move(sample));
    jobs.SetDefaultSections({TestTrackTrackSection{}}, kDefaultDuration);
    jobs.SetWorkerTrainMaker([](W2WorldState& worker) { return std::make_unique<WorkerTrain>(worker); });
    std::unique_ptr<GameTestTrackModule> module(new GameTestTrackModule(world));
    W2WorldState& state = *module->m_world;
    bool made = false;
    // The course is laid on the picture's ground.
    jobs.SetCourseGround(state, &module->m_picture->GetGround());
    const bool ran = module->OnWorld([&] {
        module->m_inside = std::make_unique<Inside>(state);
        module->m_picture->SetCel(&module->m_inside->cel);
        jobs.SetNextVehicle(state, request.vehicle);
        state.LoadTestTrackCourse(request.course, nullptr);
        state.LoadTestTrackUserInterface();
        auto* testTrack = dynamic_cast<TestTrackWorldModule*>(state.GetInterfaceModule());
        if (!testTrack) {
            error = "the world made no test-track module";
            return;
        }
        // A refused course leaves the world as it was: no course.
        if (testTrack->GetCourse().sections.empty()) {
            error = "the course " + KUIDText(request.course) + " did not load";
        } else if (testTrack->GetDrivingWorld().GetTrainCount() == 0) {
            const std::vector<std::string>& problems = testTrack->GetServices().GetLoadProblems();
            error = problems.empty() ? "no train could be made" : problems.front();
            if (!request.vehicle.IsNull() && error.find(KUIDText(request.vehicle)) == std::string::npos)
                error += " " + KUIDText(request.vehicle);
        } else {
            DrivingTrain* train = testTrack->GetDrivingWorld().GetTrainAt(0);
            for (DrivingVehicle* vehicle : train->GetVehicles())
                module->m_consist.push_back(testTrack->GetVehicleKUID(*vehicle));
            for (const TestTrackTrackSection& section : testTrack->GetCourse().sections)
                module->m_courseLength += section.length;
            // What the load met and the module warned of, shown under the train.
            module->m_warnings = testTrack->GetDialogs().GetWarnings();
            made = true;
            return;
        }
        state.SetInterfaceModule(nullptr);
    });
    if (!ran)
        error = "the route's world is gone";
    if (!made)
        return nullptr;
    module->m_shaderFolder = options.shaderFolder;
    std::string why;
    module->m_drawing = module->m_picture->Start(module->m_width, module->m_height, options.shaderFolder, why);
    if (!module->m_drawing)
        Zel::LogError("GameTestTrackModule::Open> the course is not drawn: %s", why.c_str());
    Zel::LogProgress("GameTestTrackModule::Open> %zu vehicles on a %.0f m course", module->m_consist.size(),
                     double(module->m_courseLength));
    return module;
}

GameTestTrackModule::~GameTestTrackModule()
{
    // On the world's thread: the test track's module goes, then the vehicles'
    // part; the world's own parts go with it.
    OnWorld([this] {
        m_world->SetInterfaceModule(nullptr);
        m_picture->SetCel(nullptr);
        m_inside.reset();
    });
    TestTrackModuleJobs::Install().SetCourseGround(*m_world, nullptr);
    m_world.reset();
    m_picture.reset();
}

bool GameTestTrackModule::WithModule(const std::function<void(TestTrackWorldModule&, W2WorldState&)>& body)
{
    bool found = false;
    OnWorld([&] {
        if (auto* testTrack = dynamic_cast<TestTrackWorldModule*>(m_world->GetInterfaceModule())) {
            found = true;
            body(*testTrack, *m_world);
        }
    });
    return found;
}

void GameTestTrackModule::OnKey(int32_t key, bool down, uint32_t)
{
    if (!down || m_leaving)
        return;
    if (!m_question.empty()) {
        // The module's question: Y or Enter confirms, N or Esc cancels.
        const bool yes = key == 'Y' || key == VK_RETURN;
        if (!yes && key != 'N' && key != VK_ESCAPE)
            return;
        WithModule([yes](TestTrackWorldModule& testTrack, W2WorldState&) { testTrack.GetDialogs().Answer(yes); });
        m_question.clear();
        m_dirty = true;
        if (yes)
            Leave();
        return;
    }
    if (key == VK_SPACE) {
        // Play and pause: this module is one of the test world's pausers.
        bool paused = m_paused;
        WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            WorldClock& clock = testTrack.GetDrivingWorld().GetClock();
            if (clock.HasPauser(this))
                clock.RemovePauser(this);
            else
                clock.AddPauser(this);
            paused = clock.HasPauser(this);
        });
        m_paused = paused;
        m_dirty = true;
        return;
    }
    if (key != VK_ESCAPE)
        return;
    // Leaving asks first: the module keeps the test when it is confirmed.
    std::string asked;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        testTrack.RequestExit();
        if (testTrack.GetDialogs().HasQuestion())
            asked = testTrack.GetDialogs().GetQuestion();
    });
    if (asked.empty()) {
        Leave();
        return;
    }
    m_question = asked;
    m_dirty = true;
}

void GameTestTrackModule::Leave()
{
    // The menu replaces this module in a job of its own: a module never ends inside its own call.
    m_leaving = true;
    Zel::LogProgress("GameTestTrackModule::OnKey> back to the main menu");
    World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).ShowMainMenu(); });
}

void GameTestTrackModule::Step(float seconds)
{
    // The clock is read a few times a second; the frame is drawn again when its text changes.
    m_sinceClock += seconds;
    if (m_sinceClock < 0.25f)
        return;
    m_sinceClock = 0.0f;
    std::string clock = m_clock;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        clock = TestTrackHUD::ClockText(float(testTrack.GetDrivingWorld().GetClock().GetGameTime()));
    });
    if (clock != m_clock) {
        m_clock = clock;
        m_dirty = true;
    }
}

GameTestTrackModule::TimePanel GameTestTrackModule::LayTimePanel(int32_t width, int32_t height)
{
    TimePanel p;
    p.panel = {10, height - 50, width - 220, height - 8, 0x000000};
    p.edge = {p.panel.x0, p.panel.y0, p.panel.x1, p.panel.y0 + 2, 0xCCCCCC};
    p.bar = {p.panel.x0 + 120, p.panel.y0 + 10, p.panel.x1 - 30, p.panel.y0 + 30, 0x3A3A3A};
    p.line = {p.bar.x0, p.panel.y0 + 19, p.bar.x1, p.panel.y0 + 21, 0xFFFFFF};
    p.play = {p.panel.x0 + 4, p.panel.y0 + 6, p.panel.x0 + 36, p.panel.y0 + 38, 0x303030};
    p.clockX = p.panel.x0 + 44;
    p.clockY = p.panel.y0 + 14;
    return p;
}

void GameTestTrackModule::OnResize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_drawing) {
        // The pictures are the window's size.
        std::string error;
        m_drawing = m_picture->Start(width, height, m_shaderFolder, error);
        if (!m_drawing)
            Zel::LogError("GameTestTrackModule::OnResize> %s", error.c_str());
    }
    m_dirty = true;
}

bool GameTestTrackModule::Draw(GameFrame& frame)
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    if (m_drawing) {
        // The train under test as it stands, read on the test track world's thread.
        std::vector<drive::DriveVehicleView> vehicles;
        WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            if (testTrack.GetDrivingWorld().GetTrainCount() == 0)
                return;
            if (TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0)))
                for (TrainVehicle* vehicle : train->GetVehicles())
                    vehicles.push_back(
                        {vehicle->GetVehicleKUID(), vehicle->GetFrontEndPosition(), vehicle->GetRearEndPosition()});
        });
        std::string error;
        if (!m_picture->Draw(vehicles, frame.picture, error) && error != m_drawFailure)
            Zel::LogError("GameTestTrackModule::Draw> %s", error.c_str());
        m_drawFailure = error;
    }
    const GameLocaliser& localise = World().Localise();
    const int32_t top = World().GetInterfaceLayer() ? int32_t(World().GetInterfaceLayer()->GetReservedHeight()) : 0;
    frame.lines.push_back({localise("$gamewindow_testtrack_title"), 24, top + 14, 28, kTitleColour});
    frame.lines.push_back({localise("$gamewindow_testtrack_course") + " " + std::to_string(int32_t(m_courseLength)) +
                               " m",
                           24, top + 56, 16, kTextColour});
    int32_t y = top + 80;
    for (const KUID& vehicle : m_consist) {
        frame.lines.push_back({KUIDText(vehicle), 40, y, 16, kTextColour});
        y += 22;
    }
    for (const std::string& warning : m_warnings) {
        frame.lines.push_back({warning, 40, y, 14, kWarningColour});
        y += 20;
    }
    if (!m_question.empty()) {
        frame.lines.push_back({m_question, 24, m_height / 2 - 20, 22, kPromptColour});
        frame.lines.push_back({localise("$gamewindow_prompt_keys"), 24, m_height / 2 + 12, 16, kPromptColour});
    }
    // The time panel along the bottom: the seek bar's track and line, and the test's clock.
    const TimePanel panel = LayTimePanel(m_width, m_height);
    for (const GameBox& box : {panel.panel, panel.edge, panel.bar, panel.line, panel.play})
        frame.boxes.push_back(box);
    // The play toggle shows what Space does next: play while paused, pause while running.
    frame.lines.push_back({m_paused ? ">" : "||", panel.play.x0 + 10, panel.play.y0 + 8, 14, 0xFFFFFF});
    frame.lines.push_back({m_clock, panel.clockX, panel.clockY, 14, 0xFFFFFF});
    frame.lines.push_back({localise("$gamewindow_testtrack_keys"), 24, m_height - 80, 14, kTextColour});
    return true;
}

} // namespace game
