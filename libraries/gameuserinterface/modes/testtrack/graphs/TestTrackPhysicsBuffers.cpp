/*
 * Records a test run as time series per train and per vehicle, then serves them by path, as CSV
 * text and through menu entries. CreateTrainGraphs lays out the buffers from a world sample;
 * Record then adds up time steps and, once an interval is full, appends samples for the trains it
 * still finds by id. The kind tables fix an order shared by MakeTrain, Record's numeric indices,
 * the path lookup and the column groups of the results, so a change to one has to be carried
 * through the others. The menu functions work from a world sample alone and touch no recorded
 * state.
 */
#include "graphs/TestTrackPhysicsBuffers.h"

#include "TestTrackText.h"
#include "menu/MenuSoup.h"

#include "streams/CXStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Standard gravity in m/s²; accelerations and jerk are divided by it, so an acceleration of 4.9 is
// stored as about 0.5.
constexpr double kGravity = 9.80665;
// The brake system's pressure unit per kilopascal, and atmospheric pressure in it.
constexpr double kBrakeUnitsPerKPa = 1.01935e-5;
// Divided by kBrakeUnitsPerKPa this is about 101.4 kPa, which Pressure takes off to turn an
// absolute value into a gauge reading.
constexpr double kAtmosphere = 0.00103341;

// Header fields are user-visible names (localised, from assets): quoted, so a
// comma or a quote in one keeps the columns.
std::string QuotedField(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside the text is doubled, as CSV readers expect: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Drops the sign before scaling, since the force graphs are unsigned kinds: -2500 gives 2.5.
float Kilo(double newtons)
{
    return float(std::fabs(newtons) / 1000.0);
}

// Gives kilopascals above atmosphere: 0.00613016 less kAtmosphere is 0.00509675, which makes 500.
// A value below atmosphere gives 0, not a negative reading.
float Pressure(double value)
{
    return float(std::max(0.0, (value - kAtmosphere) / kBrakeUnitsPerKPa));
}

// True only if the stream took every byte, so a short write ends the results early.
bool WriteText(CXStream& stream, const std::string& text)
{
    return stream.Write(text.data(), text.size()) == text.size();
}

} // namespace

// Train graphs in member order; the results file's columns follow it.
const TestTrackGraph::Kind TestTrackPhysicsBuffers::kTrainKinds[kTrainGraphs] = {
    {"$testtrack_graph_speed", "speed", 8, 45.0f, false},
    {"$testtrack_graph_velocity", "velocity", 8, 45.0f, true},
    {"$testtrack_graph_odometer", "odometer", 3, 10000.0f, false},
    {"$testtrack_graph_engine_force", "ef", 12, 500.0f, false},
    {"$testtrack_graph_tractive_force", "te", 12, 500.0f, false},
    {"$testtrack_graph_wheelslip_force", "ws", 12, 250.0f, false},
    {"$testtrack_graph_resistance_force", "rf", 12, 10.0f, false},
    {"$testtrack_graph_braking_force", "bf", 12, 350.0f, false},
    {"$testtrack_graph_coupler_stress_max", "cstress", 11, 10.0f, true},
    {"$testtrack_graph_control_reverser", nullptr, 0, 1.0f, true},
    {"$testtrack_graph_control_throttle", nullptr, 0, 1.0f, false},
    {"$testtrack_graph_control_dyn_brake", nullptr, 0, 2.0f, true},
    {"$testtrack_graph_control_trn_brake", nullptr, 0, 5.0f, false},
    {"$testtrack_graph_control_ind_brake", nullptr, 0, 1.0f, false},
};

// Record fills its values array in this order. Names such as "ef" stand in both tables; FindGraph
// tells them apart by the number of elements in the path.
const TestTrackGraph::Kind TestTrackPhysicsBuffers::kVehicleKinds[kVehicleGraphs] = {
    {"$testtrack_graph_engine_force", "ef", 12, 500.0f, false},
    {"$testtrack_graph_tractive_force", "te", 12, 500.0f, false},
    {"$testtrack_graph_wheelslip_force", "ws", 12, 250.0f, false},
    {"$testtrack_graph_resistance_force", "rf", 12, 10.0f, false},
    {"$testtrack_graph_braking_force", "bf", 12, 350.0f, false},
    {"$testtrack_graph_brk_flow", "flow", 15, 100.0f, false},
    {"$testtrack_graph_brk_pipe", "pipe", 15, 1000.0f, false},
    {"$testtrack_graph_brk_cyl", "cyl", 15, 1000.0f, false},
    {"$testtrack_graph_brk_mainres", "mainres", 15, 1000.0f, false},
    {"$testtrack_graph_brk_eqalres", "eqalres", 15, 1000.0f, false},
    {"$testtrack_graph_coupler_stress_f", "cstressf", 11, 10.0f, true},
    {"$testtrack_graph_coupler_stress_r", "cstressr", 11, 10.0f, true},
    {"$testtrack_graph_coupler_gap_f", "cgapf", 2, 10.0f, true},
    {"$testtrack_graph_coupler_gap_r", "cgapr", 2, 10.0f, true},
    {"$testtrack_graph_comfort_jerk", "jerk", 13, 0.1f, false},
    {"$testtrack_graph_comfort_fwd_accel", "faccel", 13, 0.1f, false},
    {"$testtrack_graph_comfort_lat_accel", "laccel", 13, 1.0f, false},
};

TestTrackGraph::TestTrackGraph(const Kind& kind, float duration, float interval, const std::string& ownerName,
                               const TestTrackLocalise& localise)
    : GraphSampleBuffer(interval)
{
    SetRange(Range{duration, kind.range}, false, true);
    SetGrowth(0.0f, 1.2f);
    SetUnit(kind.unit);
    m_shortName = localise(kind.nameKey);
    // The owner's name goes in last, so a "$(GRAPH_NAME)" inside it is not replaced. For a
    // vehicle's graph it is the vehicle's name that fills $(TRAIN_NAME).
    m_longName = TestTrackFilled(TestTrackFilled(localise("$testtrack_graph_long_name"), "$(GRAPH_NAME)", m_shortName),
                                 "$(TRAIN_NAME)", ownerName);
    if (kind.isSigned)
        AllowNegative();
}

TestTrackPhysicsBuffers::TestTrackPhysicsBuffers(int32_t duration, TagContainer pendingGraphs,
                                                 TestTrackLocalise localise)
    : m_localise(std::move(localise)), m_pendingGraphs(std::move(pendingGraphs)), m_duration(float(duration))
{
}

TestTrackPhysicsBuffers::~TestTrackPhysicsBuffers()
{
    // Frees the graphs with the mutex held; plain member destruction would free them without it.
    ClearTrains();
}

std::unique_ptr<TestTrackPhysicsBuffers::TrainGraphs> TestTrackPhysicsBuffers::MakeTrain(
    const TestTrackTrainSample& train)
{
    auto graphs = std::make_unique<TrainGraphs>();
    graphs->displayName = train.displayName;
    graphs->id = train.id;
    // Pushed in table order, so a graph's index is the index of its kind. Record and ByName both
    // rely on this.
    for (const TestTrackGraph::Kind& kind : kTrainKinds)
        graphs->graphs.push_back(
            std::make_unique<TestTrackGraph>(kind, m_duration, m_sampleInterval, train.displayName, m_localise));
    // A vehicle's key is its position in the train at this moment. It is the number after "v" in a
    // path and the position Record looks up.
    uint32_t index = 0;
    for (const TestTrackVehicleSample& vehicle : train.vehicles) {
        auto own = std::make_unique<VehicleGraphs>();
        own->displayName = vehicle.displayName;
        own->id = vehicle.id;
        for (const TestTrackGraph::Kind& kind : kVehicleKinds)
            own->graphs.push_back(
                std::make_unique<TestTrackGraph>(kind, m_duration, m_sampleInterval, vehicle.displayName, m_localise));
        graphs->vehicles[index++] = std::move(own);
    }
    return graphs;
}

void TestTrackPhysicsBuffers::CreateTrainGraphs(const TestTrackWorldSample& world, bool clearFirst)
{
    CXMutex::Hold hold(m_mutex);
    // ClearTrains takes m_mutex again on the same thread, so the mutex has to allow nested holds.
    if (clearFirst)
        ClearTrains();
    // Graphs already present stay as they are, even if the world's trains have changed since they
    // were made.
    if (!m_trains.empty())
        return;
    uint32_t index = 0;
    for (const TestTrackTrainSample& train : world)
        m_trains[index++] = MakeTrain(train);
}

void TestTrackPhysicsBuffers::ClearTrains()
{
    CXMutex::Hold hold(m_mutex);
    m_trains.clear();
    // The clock goes back together with the graphs; otherwise the first sample of a new run would
    // carry on from the old run's time.
    m_recordedTime = 0.0f;
    m_accumulator = 0.0f;
}

TagContainer TestTrackPhysicsBuffers::TakePendingGraphs()
{
    CXMutex::Hold hold(m_mutex);
    TagContainer taken = std::move(m_pendingGraphs);
    // A moved-from container is not relied on to be empty; assigning a fresh one makes the next
    // call return an unassigned selection.
    m_pendingGraphs = TagContainer();
    return taken;
}

void TestTrackPhysicsBuffers::Record(const TestTrackWorldSample& world, float dt)
{
    CXMutex::Hold hold(m_mutex);
    // Short steps add up until they fill the interval: with steps of 0.4 and an interval of 1, the
    // third step brings 1.2 and one sample is written.
    m_accumulator += dt;
    if (m_accumulator < m_sampleInterval)
        return;
    // The whole accumulated time is added, not just one interval, so the clock keeps pace with the
    // steps. A single step of 5 gives one sample at 5, not five samples.
    m_recordedTime += m_accumulator;
    m_accumulator = 0.0f;
    const float t = m_recordedTime;

    for (const auto& [index, record] : m_trains) {
        // Matched by id because a train's place in the world's list may differ from its key here.
        // A train made after the graphs has no record and is passed over.
        const uint32_t id = record->id;
        const auto found = std::find_if(world.begin(), world.end(),
                                        [id](const TestTrackTrainSample& train) { return train.id == id; });
        // A train that has left the world gets no new samples, but its graphs stay available for
        // display and results.
        if (found == world.end())
            continue;
        const TestTrackTrainSample& train = *found;
        auto& g = record->graphs;
        g[0]->AddSample(t, float(std::fabs(train.velocity)));
        g[1]->AddSample(t, float(train.velocity));
        // Without a lead the odometer graph gets no sample at this time, so it can hold fewer
        // samples than its neighbours.
        if (train.hasLead)
            g[2]->AddSample(t, float(train.leadOdometer));

        double forces[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        // The coupler stress of largest magnitude; its sign tells pull from push.
        double extreme = 0.0;
        // The force totals and the stress extreme cover the train's present vehicles, including
        // those that fail the match with their own graphs further down.
        for (size_t k = 0; k < train.vehicles.size(); ++k) {
            const TestTrackVehicleSample& v = train.vehicles[k];
            if (v.hasPhysics) {
                forces[0] += v.engineForce;
                forces[1] += v.tractiveForce;
                forces[2] += v.wheelSlipForce;
                forces[3] += v.resistanceForce;
                forces[4] += v.brakingForce;
            }
            // Compared by magnitude but kept with its sign: 3 and -7 give -7. At equal magnitude
            // the first one met stays.
            for (const double x : {v.frontCouplerStress, v.rearCouplerStress})
                if (std::fabs(x) > std::fabs(extreme))
                    extreme = x;
            const auto own = record->vehicles.find(uint32_t(k));
            // The position finds the record and the id confirms it. When vehicles have been
            // coupled or uncoupled, a position can hold another vehicle, whose values would
            // otherwise run into this one's graphs.
            if (own == record->vehicles.end() || own->second->id != v.id)
                continue;
            auto& vg = own->second->graphs;
            const double jerk = std::sqrt(v.jerk[0] * v.jerk[0] + v.jerk[1] * v.jerk[1] + v.jerk[2] * v.jerk[2]);
            // Zeroes the five forces of a vehicle without physics, in line with its absence from
            // the totals. Its brake, coupler and comfort values are stored all the same.
            const double physics = v.hasPhysics ? 1.0 : 0.0;
            // Flow has no atmosphere taken off, unlike the four pressures. Gaps are multiplied by
            // 100, so 0.05 is stored as 5, and the coupler stresses keep their sign.
            const float values[kVehicleGraphs] = {
                Kilo(physics * v.engineForce),
                Kilo(physics * v.tractiveForce),
                Kilo(physics * v.wheelSlipForce),
                Kilo(physics * v.resistanceForce),
                Kilo(physics * v.brakingForce),
                float(std::max(0.0, v.brakeFlow / kBrakeUnitsPerKPa)),
                Pressure(v.brakePipe),
                Pressure(v.brakeCylinder),
                Pressure(v.mainReservoir),
                Pressure(v.equalisingReservoir),
                float(v.frontCouplerStress),
                float(v.rearCouplerStress),
                float(v.frontCouplerGap * 100.0),
                float(v.rearCouplerGap * 100.0),
                float(jerk / kGravity),
                float(std::fabs(v.forwardAcceleration) / kGravity),
                float(std::fabs(v.lateralAcceleration) / kGravity),
            };
            for (int32_t i = 0; i < kVehicleGraphs; ++i)
                vg[size_t(i)]->AddSample(t, values[i]);
        }
        // The totals go to graphs 3 to 7. Kilo works on the sum, so opposite forces cancel before
        // the sign is dropped: 3000 and -1000 give 2, not 4.
        for (int32_t i = 0; i < 5; ++i)
            g[size_t(3 + i)]->AddSample(t, Kilo(forces[i]));
        g[8]->AddSample(t, float(extreme));
        // Shifted by one so that a setting of 1 lies at zero on this signed graph: 0 gives -1 and
        // 2 gives 1.
        g[9]->AddSample(t, float(train.reverser - 1));
        g[10]->AddSample(t, float(train.throttle));
        g[11]->AddSample(t, float(train.dynamicBrake));
        g[12]->AddSample(t, float(train.trainBrake));
        // The factor is 1/32, so a setting of 32 is stored as 1, the range kTrainKinds gives this
        // graph.
        g[13]->AddSample(t, float(train.independentBrake * 0.03125));
    }
}

void TestTrackPhysicsBuffers::TruncateAt(float t)
{
    CXMutex::Hold hold(m_mutex);
    for (const auto& [index, train] : m_trains) {
        for (const auto& graph : train->graphs)
            graph->Truncate(t);
        for (const auto& [j, vehicle] : train->vehicles)
            for (const auto& graph : vehicle->graphs)
                graph->Truncate(t);
    }
    // The clock follows the cut and the part-filled interval is dropped, so the next sample falls
    // at least one full interval after t.
    m_recordedTime = t;
    m_accumulator = 0.0f;
}

namespace {

// "t12" -> 12: the first character dropped, the rest decimal digits only.
bool ReadIndex(std::string_view element, uint32_t& index)
{
    // One to nine digits after the first character. The upper bound also keeps the sum below from
    // overflowing.
    if (element.size() < 2 || element.size() > 10)
        return false;
    uint64_t value = 0;
    for (const char c : element.substr(1)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    index = uint32_t(value);
    return true;
}

// One index serves both the table and the graphs, which works because MakeTrain fills the graphs
// in table order. Kinds with a null pathName, the five controls, cannot be reached by a path.
template <size_t N>
TestTrackGraph* ByName(const TestTrackGraph::Kind (&kinds)[N],
                       const std::vector<std::unique_ptr<TestTrackGraph>>& graphs, std::string_view name)
{
    for (size_t i = 0; i < N && i < graphs.size(); ++i)
        if (kinds[i].pathName && name == kinds[i].pathName)
            return graphs[i].get();
    return nullptr;
}

} // namespace

// The number of elements picks the level: "t0/speed" is looked up among the train kinds,
// "t0/v2/ef" among the vehicle kinds. The pointer returned is owned by m_trains and is good only
// until the trains are cleared, hence the need to hold the mutex while using it.
TestTrackGraph* TestTrackPhysicsBuffers::FindGraph(const std::string& path)
{
    std::vector<std::string_view> elements;
    std::string_view rest(path);
    for (size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        elements.push_back(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }
    // What follows the last slash is pushed even when empty, so an empty path makes one element
    // and is turned away by the count. An empty element in the middle, as in "t0//ef", fails in
    // ReadIndex.
    elements.push_back(rest);
    if (elements.size() != 2 && elements.size() != 3)
        return nullptr;
    uint32_t i = 0;
    if (!ReadIndex(elements[0], i))
        return nullptr;
    const auto train = m_trains.find(i);
    if (train == m_trains.end())
        return nullptr;
    if (elements.size() == 2)
        return ByName(kTrainKinds, train->second->graphs, elements[1]);
    uint32_t j = 0;
    if (!ReadIndex(elements[1], j))
        return nullptr;
    const auto vehicle = train->second->vehicles.find(j);
    if (vehicle == train->second->vehicles.end())
        return nullptr;
    return ByName(kVehicleKinds, vehicle->second->graphs, elements[2]);
}

bool TestTrackPhysicsBuffers::GetGraphInfo(const std::string& path, GraphSampleBuffer::Attachment& attachment,
                                           std::string& shortName, std::string& longName, float colour[4])
{
    // Held from the lookup to the last copy, so that ClearTrains on another thread cannot free the
    // graph in between.
    CXMutex::Hold hold(m_mutex);
    TestTrackGraph* graph = FindGraph(path);
    if (graph && attachment.Attach(graph)) {
        shortName = graph->GetShortName();
        longName = graph->GetLongName();
        const GraphSampleBuffer::Colour c = graph->GetColour();
        std::copy(c.rgba, c.rgba + 4, colour);
        return true;
    }
    // The outputs are reset on failure, so a caller that reuses its variables does not show an
    // earlier graph's names.
    shortName.clear();
    longName.clear();
    std::fill(colour, colour + 4, 0.0f);
    return false;
}

// The counterpart of GetGraphInfo: it detaches the attachment from the graph at the path. False
// when the path names no graph or Detach returns false.
bool TestTrackPhysicsBuffers::ApplyToGraph(const std::string& path, GraphSampleBuffer::Attachment& attachment)
{
    CXMutex::Hold hold(m_mutex);
    TestTrackGraph* graph = FindGraph(path);
    return graph && attachment.Detach(graph);
}

float TestTrackPhysicsBuffers::GetRecordedTime()
{
    CXMutex::Hold hold(m_mutex);
    return m_recordedTime;
}

void TestTrackPhysicsBuffers::ListTrains(std::map<std::string, int32_t>& out)
{
    out.clear();
    CXMutex::Hold hold(m_mutex);
    for (const auto& [index, train] : m_trains)
        out[train->displayName] = int32_t(train->id);
}

void TestTrackPhysicsBuffers::ListVehicles(std::map<std::string, int32_t>& out)
{
    out.clear();
    CXMutex::Hold hold(m_mutex);
    for (const auto& [index, train] : m_trains)
        for (const auto& [j, vehicle] : train->vehicles)
            out[vehicle->displayName] = int32_t(vehicle->id);
}

std::string TestTrackPhysicsBuffers::Header(const std::vector<std::unique_ptr<TestTrackGraph>>& graphs)
{
    // Columns carry the short names, so the train's or vehicle's name does not come into the
    // header through them. Unlike the value lines, the header has plain commas throughout and no
    // space before its CRLF.
    std::string header = QuotedField(m_localise("$testtrack_test_results_time"));
    for (const auto& graph : graphs)
        header += "," + QuotedField(graph->GetShortName());
    return header + "\r\n";
}

// The results' lines: the time with two decimals, then the values with six,
// "," within a group and ", " between groups, a space before the CRLF.
bool TestTrackPhysicsBuffers::WriteResults(const std::vector<std::unique_ptr<TestTrackGraph>>& graphs,
                                           std::initializer_list<size_t> groups, CXStream& stream)
{
    bool written = WriteText(stream, Header(graphs));
    char number[64];
    // Each time is worked out from k instead of being summed, so rounding errors do not pile up. A
    // recorded time of 3.2 gives lines for 0, 1, 2 and 3; exactly 3 stops after 2, and 0 leaves
    // the header alone. A failed write ends the loop.
    for (int64_t k = 0; written && float(k) * m_sampleInterval < m_recordedTime; ++k) {
        const float t = float(k) * m_sampleInterval;
        std::snprintf(number, sizeof number, "%.2f", double(t));
        std::string line = number;
        // Runs on across the groups while i starts again in each, so a group's first value follows
        // ", " without a second comma. Counts of {2, 1} give a line like "0.00, a,b, c".
        size_t next = 0;
        for (const size_t count : groups) {
            line += ", ";
            for (size_t i = 0; i < count && next < graphs.size(); ++i, ++next) {
                std::snprintf(number, sizeof number, i ? ",%f" : "%f", double(graphs[next]->SampleAt(t)));
                line += number;
            }
        }
        written = WriteText(stream, line + " \r\n");
    }
    return written;
}

bool TestTrackPhysicsBuffers::WriteTrainResults(uint32_t id, CXStream& stream)
{
    CXMutex::Hold hold(m_mutex);
    // Searches by id, since the map's keys are only positions. The group counts add up to
    // kTrainGraphs (3 + 5 + 1 + 5 = 14); a smaller sum would drop the last values while the header
    // still names their columns.
    const auto train =
        std::find_if(m_trains.begin(), m_trains.end(), [&](const auto& entry) { return entry.second->id == id; });
    if (train == m_trains.end())
        return false;
    // Speed, velocity, odometer; the five forces; coupler stress; the five controls.
    return WriteResults(train->second->graphs, {3, 5, 1, 5}, stream);
}

bool TestTrackPhysicsBuffers::WriteVehicleResults(uint32_t id, CXStream& stream)
{
    CXMutex::Hold hold(m_mutex);
    // The first vehicle with this id ends the search. Its group counts add up to kVehicleGraphs, 5
    // + 5 + 4 + 3 = 17.
    for (const auto& [index, train] : m_trains)
        for (const auto& [j, vehicle] : train->vehicles)
            if (vehicle->id == id)
                // The five forces; the five brake values; coupler stresses and gaps; jerk and accelerations.
                return WriteResults(vehicle->graphs, {5, 5, 4, 3}, stream);
    return false;
}

int32_t TestTrackGraphMenuLimit(int32_t windowHeight)
{
    // A window too low for one group of five still lists five at a time.
    const int32_t rows = (windowHeight - 200) / 20;
    // Integer division rounds down to a multiple of five: a height of 768 gives 28 rows and a
    // limit of 25.
    return std::max(5, rows / 5 * 5);
}

namespace {

TagContainer AddEntry(TagContainer& menu, const std::string& caption, const std::string& value)
{
    TagContainer item = MenuSoup::AddItem(menu);
    MenuSoup::SetName(item, caption.c_str());
    // Entries that only open a submenu pass an empty value and so get no ID.
    if (!value.empty())
        MenuSoup::SetID(item, value.c_str());
    return item;
}

void FillVariable(TagContainer& menu, const TestTrackWorldSample& world, const char* name, int32_t limit,
                  bool trainTotals, const TestTrackLocalise& localise)
{
    // Keyed by display name, so the entries come out sorted, and vehicles of equal name share one
    // entry that holds the last one's path. The count compared with the limit is therefore one of
    // names.
    std::map<std::string, std::string> vehicles;
    char path[64];
    for (size_t i = 0; i < world.size(); ++i) {
        if (trainTotals) {
            std::snprintf(path, sizeof path, "t%d/%s", int(i), name);
            AddEntry(menu,
                     TestTrackFilled(localise("$testtrack_graph_var_train_total"), "$(NAME)", world[i].displayName),
                     path);
        }
        for (size_t j = 0; j < world[i].vehicles.size(); ++j) {
            // These positions come from the world given here. FindGraph resolves them to the same
            // vehicles only while the order is the one the graphs were made from.
            std::snprintf(path, sizeof path, "t%d/v%d/%s", int(i), int(j), name);
            vehicles[world[i].vehicles[j].displayName] = path;
        }
    }
    if (trainTotals)
        AddEntry(menu, "-", "");
    const int32_t count = int32_t(vehicles.size());
    if (count <= limit) {
        for (const auto& [caption, value] : vehicles)
            AddEntry(menu, caption, value);
        return;
    }
    // No group of one is left at the end.
    const int32_t group = count % limit == 1 ? limit + 5 : limit;
    // One iterator runs on through all the submenus, while first and last are positions counted
    // from 1 for the captions. Twelve entries with a limit of 5 are listed as 1 to 5, 6 to 10 and
    // 11 to 12.
    auto entry = vehicles.begin();
    for (int32_t first = 1; first <= count; first += group) {
        const int32_t last = std::min(count, first + group - 1);
        std::string caption = localise("$testtrack_graph_context_menu_vehicle");
        caption =
            TestTrackFilled(TestTrackFilled(caption, "$(FROM)", std::to_string(first)), "$(TO)", std::to_string(last));
        TagContainer sub = AddEntry(menu, caption, "");
        for (int32_t n = first; n <= last; ++n, ++entry)
            AddEntry(sub, entry->first, entry->second);
    }
}

} // namespace

void TestTrackBuildGraphMenu(TagContainer& menu, const TestTrackWorldSample& world, int32_t windowHeight,
                             const TestTrackLocalise& localise)
{
    const int32_t limit = TestTrackGraphMenuLimit(windowHeight);
    // These three entries, like the coupler maximum further down, address the first train only;
    // the vehicle lists cover every train of the world.
    AddEntry(menu, localise("$testtrack_graph_speed"), "t0/speed");
    AddEntry(menu, localise("$testtrack_graph_velocity"), "t0/velocity");
    AddEntry(menu, localise("$testtrack_graph_odometer"), "t0/odometer");

    struct Variable
    {
        // The key is localised for the caption. The name becomes the last path element and has to
        // equal a pathName in kVehicleKinds, or FindGraph returns null for the entry.
        const char* key;
        const char* name;
    };
    // Adds a heading, an optional direct entry, then one submenu per variable. Totals may be asked
    // for only if the names are in kTrainKinds too: the five forces are, while "flow" is a vehicle
    // kind only, so a path like "t0/flow" would find nothing.
    auto group = [&](const char* groupKey, std::initializer_list<Variable> variables, bool totals,
                     const char* firstItemKey, const char* firstItemValue) {
        TagContainer sub = AddEntry(menu, localise(groupKey), "");
        if (firstItemKey)
            AddEntry(sub, localise(firstItemKey), firstItemValue);
        for (const Variable& v : variables) {
            TagContainer inner = AddEntry(sub, localise(v.key), "");
            FillVariable(inner, world, v.name, limit, totals, localise);
        }
    };
    group("$testtrack_graph_force_group",
          {{"$testtrack_graph_engine_force", "ef"},
           {"$testtrack_graph_tractive_force", "te"},
           {"$testtrack_graph_wheelslip_force", "ws"},
           {"$testtrack_graph_resistance_force", "rf"},
           {"$testtrack_graph_braking_force", "bf"}},
          true, nullptr, nullptr);
    group("$testtrack_graph_brk_group",
          {{"$testtrack_graph_brk_flow", "flow"},
           {"$testtrack_graph_brk_pipe", "pipe"},
           {"$testtrack_graph_brk_cyl", "cyl"},
           {"$testtrack_graph_brk_mainres", "mainres"},
           {"$testtrack_graph_brk_eqalres", "eqalres"}},
          false, nullptr, nullptr);
    group("$testtrack_graph_coupler_group",
          {{"$testtrack_graph_coupler_stress_f", "cstressf"},
           {"$testtrack_graph_coupler_stress_r", "cstressr"},
           {"$testtrack_graph_coupler_gap_f", "cgapf"},
           {"$testtrack_graph_coupler_gap_r", "cgapr"}},
          false, "$testtrack_graph_coupler_stress_max", "t0/cstress");
    group("$testtrack_graph_comfort_group",
          {{"$testtrack_graph_comfort_jerk", "jerk"},
           {"$testtrack_graph_comfort_fwd_accel", "faccel"},
           {"$testtrack_graph_comfort_lat_accel", "laccel"}},
          false, nullptr, nullptr);
}
