/*
 * Groups stretches into lines with two end vertices, a length and an optional mutex, and searches
 * routes over those lines. AddStretch grows a line and Clear empties it, with each stretch holding
 * one counted reference through its current or previous line. Neighbours finds the lines beyond
 * each end and caches them by the cell's graph generation. FindRoute expands those neighbours
 * cheapest bound first, prices them with StepCost and prunes by marks left on the lines;
 * ExpandRoute then turns a path of lines into stretches.
 */
#include "graph/TrackGraphLine.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "script/TrackScriptNatives.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

// Tells this search's marks from older ones; never reset.
std::atomic<uint32_t> g_searchGeneration{0};

// An unset end vertex answers false, so callers then treat the contact as one at the start.
bool TouchesEnd(const TrackGraphLine& line, const TrackGraphLine& other)
{
    return other.GetEndVertex() != TrackGraphLine::kNone && line.TouchesVertex(other.GetEndVertex());
}

} // namespace

TrackGraphLine::TrackGraphLine(WorldCel* cel) : m_cel(cel) {}

TrackGraphLine::~TrackGraphLine()
{
    if (m_cel)
        m_cel->NoteGraphChange();
    TrackScriptNatives::UnbindTarget(this);
    ReleaseMutex();
    // Only stretches that still name this line are cut loose; one that has since joined another
    // line keeps it.
    for (TrackStretch* s : m_stretches)
        if (s->m_line == this)
            s->m_line = nullptr;
}

void TrackGraphLine::Release()
{
    // The last release deletes the line, so a caller without another reference must not use it
    // afterwards.
    if (--m_references <= 0)
        delete this;
}

bool TrackGraphLine::AddStretch(TrackStretch* stretch, bool runsWithLine)
{
    if (!stretch)
        return false;
    // A stretch is in one line at a time. If it is already here only its direction is refreshed;
    // if another line has it, it stays there and the answer is still true.
    if (stretch->m_line) {
        if (stretch->m_line == this)
            stretch->m_runsWithLine = runsWithLine;
        return true;
    }
    TrackGraphLine* previous = stretch->m_previousLine;
    stretch->m_previousLine = nullptr;
    // A stretch returning to the line it was cleared from brings back the reference Clear left
    // with it, so none is added. Coming from elsewhere it needs a new one and gives up the old
    // line's, which may delete that line.
    if (previous != this) {
        AddReference();
        if (previous) {
            NotifyTrackGraphObservers(previous);
            previous->Release();
        }
        NotifyTrackGraphObservers(this);
    }
    stretch->m_runsWithLine = runsWithLine;
    stretch->m_line = this;
    m_stretches.push_back(stretch);
    // The length is read once and kept on the stretch, so the line's total and the stretch's
    // record agree.
    stretch->m_lineCounted = stretch->GetLength();
    m_length += stretch->m_lineCounted;
    m_markedObjects += stretch->CountMarkedObjects();
    if (m_cel)
        m_cel->NoteGraphChange();

    const uint32_t first = uint32_t(stretch->GetStartVertexId());
    const uint32_t second = uint32_t(stretch->GetEndVertexId());
    if (m_stretches.size() == 1) {
        m_startVertex = runsWithLine ? first : second;
        m_endVertex = runsWithLine ? second : first;
        m_startStretch = m_endStretch = stretch->GetId();
    } else if (m_startVertex != kNone) {
        const bool touchesA = first == m_startVertex || second == m_startVertex;
        const bool touchesB = m_endVertex != kNone && (first == m_endVertex || second == m_endVertex);
        auto isJunction = [&](uint32_t id) {
            TrackVertex* v = m_cel ? m_cel->GetTrackVertex(id) : nullptr;
            return v && v->CountLinks() > 2;
        };
        // The end that is touched moves to the stretch's far vertex. For a line from vertex 3 to
        // 7, a stretch between 7 and 9 touches only the end, so the line now runs from 3 to 9 and
        // this stretch becomes its end stretch.
        if (touchesA && !touchesB) {
            m_startVertex = first == m_startVertex ? second : first;
            m_startStretch = stretch->GetId();
        } else if (touchesB && !touchesA) {
            m_endVertex = first == m_endVertex ? second : first;
            m_endStretch = stretch->GetId();
        } else if (touchesA && touchesB) {
            // The stretch touches both ends and closes a loop. With one junction (more than two
            // links) both ends settle on it: ends 3 and 7 with the junction at 3 become 3 and 3.
            // Without a junction the line has no ends, and with two both stay as they are.
            const bool a = isJunction(m_startVertex), b = isJunction(m_endVertex);
            if (a && !b)
                m_endVertex = m_startVertex;
            else if (b && !a)
                m_startVertex = m_endVertex;
            else if (!a && !b)
                m_startVertex = m_endVertex = kNone;
        } else {
            return false;
        }
    }
    if (m_hasMutex)
        UpdateMutex();
    return true;
}

void TrackGraphLine::Clear()
{
    ReleaseMutex();
    m_hasMutex = false;
    m_mutexNumber = kNone;
    // Keep this line alive while its stretches move their references.
    AddReference();
    for (auto it = m_stretches.rbegin(); it != m_stretches.rend(); ++it) {
        TrackStretch* s = *it;
        if (s->m_line != this)
            continue;
        // The reference held through the current line moves to the previous-line field without a
        // count change, so a reference still held there to an older line is released first.
        if (TrackGraphLine* previous = s->m_previousLine) {
            s->m_previousLine = nullptr;
            NotifyTrackGraphObservers(previous);
            previous->Release();
        }
        s->m_previousLine = this;
        s->m_line = nullptr;
    }
    m_stretches.clear();
    m_length = 0.0f;
    m_markedObjects = 0;
    if (m_cel)
        m_cel->NoteGraphChange();
    m_startVertex = m_endVertex = m_startStretch = m_endStretch = kNone;
    // This may be the last reference and delete the line, so nothing may follow it.
    Release();
}

void TrackGraphLine::UpdateMutex()
{
    ReleaseMutex();
    m_hasMutex = false;
    m_mutexNumber = kNone;
    if (m_stretches.empty())
        return;
    // The lowest stretch id names the mutex, whatever order the stretches were added in: ids 12, 5
    // and 9 give 5. AddStretch calls this again because a new stretch may lower the number.
    uint32_t lowest = kNone;
    for (TrackStretch* s : m_stretches)
        if (s->GetId() < lowest)
            lowest = s->GetId();
    m_mutexNumber = lowest;
    m_hasMutex = true;
    // The number is set even without a permit host; only the mutex object itself needs one.
    if (m_cel && m_cel->GetPermitHost())
        GameMutex::CreateForObserver(m_cel->GetGameMutexList(), this, m_cel->GetPermitHost(), 0,
                                     GameMutexKey{uint8_t(kMutexKind), lowest, 0});
}

GamePermit* TrackGraphLine::RequestPermit(uint32_t requesterNode, int32_t mask)
{
    GameMutex* mutex = GetGameMutex();
    GamePermitHost* host = m_cel ? m_cel->GetPermitHost() : nullptr;
    // Checked before a permit number is drawn, so a request that cannot succeed uses none up.
    if (!mutex || !host)
        return nullptr;
    const uint32_t identity = host->IssuePermitNumber(requesterNode);
    return GamePermit::Create(identity, mutex, requesterNode, mask);
}

GamePermit* TrackGraphLine::RequestPermitForTrain(uint32_t trainNode, const std::vector<TrackGraphLine*>& occupied)
{
    return RequestPermit(trainNode, int32_t(GetTrainPermitMask(occupied)));
}

int32_t TrackGraphLine::GetDirectionToTrack(const TrackGraphLine* other) const
{
    if (!other)
        return 0;
    // The answer is a sum: 0 for no contact, 1 for the end vertex, 2 for the start vertex and 3
    // when the other line touches both.
    int32_t d = 0;
    if (other->TouchesVertex(m_startVertex))
        d += 2;
    if (other->TouchesVertex(m_endVertex))
        d += 1;
    return d;
}

int TrackGraphLine::Neighbours(int direction, TrackGraphLine** out)
{
    if (!m_cel)
        return 0;
    // Direction -1 asks for the start only, 1 for the end only and 0 for both. With at most four
    // links read per end, the result holds no more than eight lines.
    const bool want[2] = {direction != 1, direction != -1};
    const uint64_t generation = m_cel->GetGraphGeneration();
    // Both ends' links are read before any line is built: building one may
    // reorder a vertex's links.
    int32_t ids[2][4];
    int idCount[2] = {0, 0};
    bool stale[2] = {false, false};
    for (int end = 0; end < 2; ++end) {
        stale[end] = want[end] && m_onward[end].generation != generation;
        if (!stale[end])
            continue;
        TrackVertex* v = m_cel->GetTrackVertex(end ? m_endVertex : m_startVertex);
        if (v)
            idCount[end] = v->CollectOnwardLinks(int32_t(end ? m_endStretch : m_startStretch), ids[end], 4);
    }
    for (int end = 0; end < 2; ++end) {
        if (!stale[end])
            continue;
        Onward& onward = m_onward[end];
        onward.count = 0;
        for (int i = 0; i < idCount[end]; ++i) {
            TrackStretch* s = m_cel->GetTrackStretch(uint32_t(ids[end][i]));
            TrackGraphLine* line = s ? s->EnsureGraphLine() : nullptr;
            if (line && std::find(onward.lines, onward.lines + onward.count, line) == onward.lines + onward.count)
                onward.lines[onward.count++] = line;
        }
    }
    // Kept only when reading them changed nothing: a line built (or rebuilt)
    // meanwhile may have taken the place of one just read.
    const bool settled = m_cel->GetGraphGeneration() == generation;
    int count = 0;
    for (int end = 0; end < 2; ++end) {
        if (!want[end])
            continue;
        Onward& onward = m_onward[end];
        // A reading that changed the graph still serves this call, but it is stamped 0 instead of
        // a generation it does not match.
        if (stale[end])
            onward.generation = settled ? generation : 0;
        for (int i = 0; i < onward.count && count < 16; ++i)
            if (std::find(out, out + count, onward.lines[i]) == out + count)
                out[count++] = onward.lines[i];
    }
    return count;
}

// Decided by exclusion: the answer is true unless the two lines meet across the start vertex, so a
// line that meets this one nowhere also gives true.
bool TrackGraphLine::IsBeyondEndVertex(const TrackGraphLine* other) const
{
    TrackVertex* start = m_startVertex != kNone ? m_cel->GetTrackVertex(m_startVertex) : nullptr;
    return !(start && start->LinesMeetAcross(other, this));
}

void TrackGraphLine::ExpandRoute(const std::vector<TrackGraphLine*>& path, std::vector<TrackStretch*>& stretches)
{
    // The caller puts the stretch to start from last in the list, and it should lie on the first
    // line of the path. Stretches are appended after it, and those found before a walk breaks off
    // stay in the list.
    if (path.size() < 2 || stretches.empty())
        return;
    TrackStretch* s = stretches.back();
    for (size_t i = 1; i < path.size(); ++i) {
        TrackGraphLine* k = path[i - 1];
        TrackGraphLine* n = path[i];
        if (!k || !n || n == k)
            continue;
        bool towardsEnd = !k->IsRing() && k->IsBeyondEndVertex(n);
        const size_t mark = stretches.size();
        TrackStretch* const first = s;
        // Bounds the walk on one line: with 5 stretches 7 steps are allowed, and the eighth shows
        // that it is circling.
        const size_t limit = k->m_stretches.size() + 2;
        size_t steps = 0;
        while (s && s->GetGraphLine() == k) {
            // Line direction and stretch direction combine by equality. Heading for the line's
            // start on a stretch that runs against the line gives false == false, so the walk
            // leaves through the stretch's own end.
            const bool throughEnd = towardsEnd == s->RunsWithLine();
            s = throughEnd ? s->GetNextStretchInLine(n) : s->GetPreviousStretchInLine(n);
            if (s)
                stretches.push_back(s);
            if (++steps > limit) {
                // A ring is tried towards its start first. Only that first try gets a second one,
                // because the retry sets the direction to true and so fails this test next time.
                if (!(k->IsRing() && !towardsEnd))
                    return;
                // Round the ring the other way.
                stretches.resize(mark);
                towardsEnd = true;
                s = first;
                steps = 0;
            }
        }
        if (!s)
            return;
    }
    TrackGraphLine* last = path.back();
    TrackGraphLine* before = path[path.size() - 2];
    if (last == before || s->GetGraphLine() != last)
        return;
    // The last line is walked away from the line it was entered from: if that one lies beyond the
    // end, the walk heads for the start. The step limit stops it on a line that closes on itself.
    const bool towardsEnd = !last->IsBeyondEndVertex(before);
    const size_t limit = last->m_stretches.size() + 2;
    for (size_t steps = 0; steps < limit; ++steps) {
        const bool throughEnd = towardsEnd == s->RunsWithLine();
        TrackStretch* next = throughEnd ? s->GetNextStretch() : s->GetPreviousStretch();
        if (!next || next->GetGraphLine() != last)
            return;
        stretches.push_back(next);
        s = next;
    }
}

uint32_t TrackGraphLine::GetTrainPermitMask(const std::vector<TrackGraphLine*>& occupied) const
{
    uint32_t mask = 0;
    // The mask is overwritten, not combined, so the last touching line in the list decides. It
    // stays 0 when no other occupied line touches this one.
    for (const TrackGraphLine* line : occupied)
        if (line && line != this && line->Touches(*this))
            mask = line->TouchesVertex(m_endVertex) ? 0x80000001u : 0x80000002u;
    return mask;
}

bool TrackGraphLine::CanTravel(bool fromStart) const
{
    // The route search asks this of many lines, and one without marked objects is answered without
    // visiting its stretches.
    if (m_markedObjects == 0)
        return true;
    for (const TrackStretch* s : m_stretches) {
        // Entering from the line's start, a stretch that runs with the line must have its marked
        // objects facing 1, and one that runs against it 0; entering from the end swaps the two.
        const bool ownWay = s->RunsWithLine() == fromStart;
        if (!s->AllMarkedObjectsFace(ownWay ? 1 : 0))
            return false;
    }
    return true;
}

RouteStep TrackGraphLine::StepCost(TrackGraphLine* x, TrackGraphLine* y, TrackGraphLine* line, float cost,
                                   float costBefore, int32_t reversals, const RouteSearchParams& params)
{
    float next = cost;
    int32_t turns = reversals;
    // A reversal is a step where all three lines meet at the same end of x: the route went from x
    // into y and comes back out past the same vertex.
    if (x && y && x != y && y != line && x != line) {
        const bool atEnd = x->m_endVertex != kNone && y->TouchesVertex(x->m_endVertex) && line->TouchesVertex(x->m_endVertex);
        const bool atStart =
            x->m_startVertex != kNone && y->TouchesVertex(x->m_startVertex) && line->TouchesVertex(x->m_startVertex);
        if (atEnd || atStart) {
            // The price restarts from the cost before y, so y's own length is dropped. With 500
            // before y and 700 after it, the step begins at 1500, not 1700.
            next = costBefore + 1000.0f;
            ++turns;
        }
    }
    // A held line is not closed, only dearer: 200 long, it adds 1200 on top of its normal price.
    // The caller's own test, when given, replaces IsHeld.
    if (params.avoidHeldLines && (params.isHeld ? params.isHeld(line) : line->IsHeld()))
        next += line->m_length + 1000.0f;
    // An odd number of reversals means running reversed, so a second reversal brings back the
    // forward weight.
    const float weight = (turns & 1) ? params.weightReversed : params.weightForward;
    // In modes 1 to 3 the factor grows with the distance between mode and priority. Mode 3 on a
    // line of priority 1 gives 3, so 200 of length costs 600 at weight 1.
    const float factor = params.mode >= 1 && params.mode <= 3 ? float(1 + std::abs(params.mode - line->m_priority)) : 1.0f;
    next += factor * line->m_length * weight;
    return {next, turns};
}

void RoutePath::Append(TrackGraphLine* line, const RouteSearchParams& params)
{
    TrackGraphLine* x = lines.size() >= 2 ? lines[lines.size() - 2] : nullptr;
    // Priced before the line is pushed, while the last two entries are still x and y, and before
    // the old cost is overwritten.
    const RouteStep step = TrackGraphLine::StepCost(x, Last(), line, cost, costBefore, reversals, params);
    costBefore = cost;
    reversalsBefore = reversals;
    cost = step.cost;
    reversals = step.reversals;
    lines.push_back(line);
}

void RoutePath::Undo(const RoutePath& before)
{
    // Takes back one Append only: the argument must hold the values from just before it. Its list
    // of lines is not read, so it need not be filled.
    cost = before.cost;
    costBefore = before.costBefore;
    reversals = before.reversals;
    reversalsBefore = before.reversalsBefore;
    if (!lines.empty())
        lines.pop_back();
}

namespace {

// A line reached by the search, linked to the node it was reached from, so
// no node carries a copy of its route.
struct RouteSearchNode
{
    TrackGraphLine* line;
    // An index into the node list, -1 for the start; a pointer would dangle once the list grows.
    int32_t parent;
    float cost;
    float costBefore;
    int32_t reversals;
    uint32_t depth;
};

// Nodes leave the open set cheapest bound first; among equal bounds the
// shorter route, then the earlier one, as a breadth-first walk would take them.
struct RouteSearchOpen
{
    float bound;
    uint32_t depth;
    // Unique within a search, so no two entries compare equal and the order of expansion is
    // repeatable.
    uint32_t order;
    int32_t node;
    bool operator>(const RouteSearchOpen& o) const
    {
        if (bound != o.bound)
            return bound > o.bound;
        if (depth != o.depth)
            return depth > o.depth;
        return order > o.order;
    }
};

// No route through a node costs less than this: a step on adds to its cost,
// and a reversal after it starts again from the cost before its last line.
float RouteSearchBound(const RouteSearchNode& n)
{
    // With cost 5000 and 800 before the last line the bound is 1800, as a reversal could restart
    // there; with cost 1200 and 800 before, it is 1200.
    return std::min(n.cost, n.costBefore + 1000.0f);
}

// The node list and open heap of a search, kept between the searches of a
// thread so that a far search does not fault in fresh pages every time.
struct RouteSearchScratch
{
    std::vector<RouteSearchNode> nodes;
    std::vector<RouteSearchOpen> open;
    bool busy = false;
};
thread_local RouteSearchScratch t_routeSearchScratch;

// Lends the thread's scratch to one search at a time (a nested search gets
// its own).
class RouteSearchScratchLoan
{
public:
    RouteSearchScratchLoan() : m_scratch(t_routeSearchScratch.busy ? m_own : t_routeSearchScratch)
    {
        m_scratch.busy = true;
        m_scratch.nodes.clear();
        m_scratch.open.clear();
    }
    // Runs on each way out of the search, so an early return also hands the scratch back.
    ~RouteSearchScratchLoan() { m_scratch.busy = false; }
    RouteSearchScratchLoan(const RouteSearchScratchLoan&) = delete;
    RouteSearchScratchLoan& operator=(const RouteSearchScratchLoan&) = delete;
    std::vector<RouteSearchNode>& Nodes() { return m_scratch.nodes; }
    std::vector<RouteSearchOpen>& Open() { return m_scratch.open; }

private:
    RouteSearchScratch m_own;
    RouteSearchScratch& m_scratch;
};

} // namespace

bool TrackGraphLine::FindRoute(TrackGraphLine* start, std::vector<TrackGraphLine*>& path, float& cost, bool forward,
                               const RouteSearchParams& params)
{
    if (!start)
        return false;
    // A new number makes the marks of earlier searches stale at once, so no line has to be
    // cleared.
    const uint32_t generation = g_searchGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
    const RouteTarget& target = params.target;
    RouteSearchScratchLoan scratch;
    std::vector<RouteSearchNode>& nodes = scratch.Nodes();
    // A heap by std::greater, as a priority queue keeps it.
    std::vector<RouteSearchOpen>& open = scratch.Open();
    const auto later = std::greater<RouteSearchOpen>();
    uint32_t order = 0;
    nodes.push_back({start, -1, start->m_length, start->m_length, 0, 1});
    open.push_back({RouteSearchBound(nodes[0]), 1, order++, 0});
    int32_t best = -1;
    float bestCost = 0.0f;
    bool firstExpansion = true;
    TrackGraphLine* neighbours[16];

    // Without a target line any line reached will do. Only neighbours are tested, so a start that
    // is also the target must be left and met again.
    auto isTarget = [&](const TrackGraphLine* line) { return !target.line || line == target.line; };
    auto allowsStep = [&](TrackGraphLine* k, TrackGraphLine* n) {
        if (k == n)
            return true;
        // Leaving the target line through its end vertex needs allowStartToEnd; arriving at that
        // vertex needs allowEndToStart. Contact elsewhere swaps the two flags.
        if (target.line && isTarget(k))
            return TouchesEnd(*n, *k) ? target.allowStartToEnd != 0 : target.allowEndToStart != 0;
        if (target.line && isTarget(n))
            return TouchesEnd(*k, *n) ? target.allowEndToStart != 0 : target.allowStartToEnd != 0;
        return true;
    };

    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const RouteSearchOpen top = open.back();
        open.pop_back();
        // A hint for the entry likely to come next; it does not affect the result.
        if (!open.empty())
            nodes[size_t(open.front().node)].line->PrefetchSearchFields();
        // Every route still open costs at least this one's bound.
        if (best >= 0 && bestCost <= top.bound)
            break;
        // A copy, because the pushes below may move the node list while p is still in use.
        const RouteSearchNode p = nodes[size_t(top.node)];
        if (best >= 0 && bestCost <= p.cost)
            continue;
        // Only the start line is held to the asked direction; lines expanded later look both ways.
        const int direction = firstExpansion ? (forward ? 1 : -1) : 0;
        firstExpansion = false;
        TrackGraphLine* k = p.line;
        TrackGraphLine* x = p.parent >= 0 ? nodes[size_t(p.parent)].line : nullptr;
        const int count = k->Neighbours(direction, neighbours);
        for (int i = 0; i < count; ++i)
            __builtin_prefetch(&neighbours[i]->m_startVertex);
        for (int i = 0; i < count; ++i) {
            TrackGraphLine* n = neighbours[i];
            // Marks are kept apart by whether n was met at k's end vertex or not, so an arrival of
            // one kind does not shut out the other.
            const int side = TouchesEnd(*n, *k) ? 1 : 0;
            // The mark holds the cost up to k, without n. After an arrival at 900 another at 900
            // is dropped, while one at 850 goes on.
            if (n->m_searchMark[side] == generation && !(p.cost < n->m_searchCost[side]))
                continue;
            // When k touches n's start vertex, n would be run from its start.
            if (!n->CanTravel(k->TouchesVertex(n->m_startVertex)))
                continue;
            if (!allowsStep(k, n))
                continue;
            const RouteStep step = StepCost(x, k, n, p.cost, p.costBefore, p.reversals, params);
            if (isTarget(n)) {
                // A target is neither marked nor opened, so later arrivals are still compared; on
                // equal cost the first one found stays.
                if (best < 0 || bestCost > step.cost) {
                    nodes.push_back({n, top.node, step.cost, p.cost, step.reversals, p.depth + 1});
                    best = int32_t(nodes.size() - 1);
                    bestCost = step.cost;
                }
                continue;
            }
            n->m_searchMark[side] = generation;
            n->m_searchCost[side] = p.cost;
            if (best >= 0 && bestCost <= p.cost)
                continue;
            nodes.push_back({n, top.node, step.cost, p.cost, step.reversals, p.depth + 1});
            const RouteSearchNode& q = nodes.back();
            open.push_back({RouteSearchBound(q), q.depth, order++, int32_t(nodes.size() - 1)});
            std::push_heap(open.begin(), open.end(), later);
        }
    }
    if (best < 0)
        return false;
    // The path may already hold lines. Parents are followed from target back to start, so only the
    // new part is reversed: A followed by T, M, S becomes A, S, M, T.
    const size_t at = path.size();
    for (int32_t i = best; i >= 0; i = nodes[size_t(i)].parent)
        path.push_back(nodes[size_t(i)].line);
    std::reverse(path.begin() + std::ptrdiff_t(at), path.end());
    // Added to what the caller passed in; on failure both path and cost are left untouched.
    cost += bestCost;
    return true;
}

Trackpos TrackGraphLine::GetEndTrackpos(bool atEnd) const
{
    if (!m_cel)
        return Trackpos();
    const uint32_t id = atEnd ? m_endVertex : m_startVertex;
    const TrackVertex* v = id != kNone ? m_cel->GetTrackVertex(id) : nullptr;
    for (int slot = 0; v && slot < 4; ++slot) {
        const int32_t link = v->GetSlot(slot);
        TrackStretch* s = link != -1 ? m_cel->GetTrackStretch(uint32_t(link)) : nullptr;
        // The first slot whose stretch is on this line wins. The facing is 1 if that stretch
        // starts at the vertex and 0 otherwise. A line with both ends at one vertex gives the same
        // position for either end.
        if (s && s->GetGraphLine() == this)
            return Trackpos(m_cel, s->GetId(), 0.0f, s->GetStartVertexId() == int32_t(id) ? 1 : 0);
    }
    // Reached when that end has no vertex, or when no slot of the vertex leads to a stretch of
    // this line.
    return m_cel->GetFallbackTrackpos();
}
