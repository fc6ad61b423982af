/*
 * Runs the ground renderer against a recording world and checks which passes are live, at which
 * level and with which geometry. A test adds sections, sets a view focus and steps frames, in
 * which the ground's update queues builds and the world then runs them on the calling thread.
 * Finished builds turn into passes handed to the world, which files them under handles until they
 * are released. Completions pile up apart from that until a test applies them, because outstanding
 * ones hold back later rebuilds. Comparing two snapshots of the live handles tells whether a pass
 * was left alone or submitted again.
 */
#include "TerrainTestSupport.h"

#include "render/GroundAreaDraw.h"
#include "render/GroundRender.h"
#include "sections/GroundSectionClassic.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <mutex>
#include <vector>

namespace groundrendertest {

// A stitched-mesh world that records the ground passes it is handed, holds
// completions until told to apply them, and runs background work when the
// test says so.
class PassWorld : public GroundWorkerHost
{
public:
    uint64_t SubmitGroundPass(const GroundPassRequest& request) override
    {
        // The mutex is not recursive, so no method here may call another locking method or a
        // stored callback while it holds it.
        std::lock_guard<std::mutex> hold(lock);
        // Handles start at 1 and are not reused, so a handle missing from an earlier snapshot
        // proves a new submission, and the highest live handle is the newest pass.
        live[++next] = request;
        log.push_back(request.texture);
        // The copied request keeps its pass alive after the release, which lets a test look at
        // passes that outlast the ground.
        if (keep)
            kept.push_back(request);
        return next;
    }
    void ReleaseStitchedMesh(uint64_t handle) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // A handle that is unknown or already released erases nothing, so a stray or double
        // release fails whichever test caused it.
        EXPECT_EQ(live.erase(handle), 1u) << "handle " << handle;
    }
    void QueueGroundCompletion(const void* area, std::function<void()> done) override
    {
        (void)area;
        std::lock_guard<std::mutex> hold(lock);
        // Nothing runs here. The area's pending count stays up until ApplyCompletions, which is
        // how a test holds an area in its waiting state.
        completions.push_back(std::move(done));
    }
    uint8_t GroundTextureSeason(const KUID& texture, int16_t, int16_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto it = seasons.find(texture);
        // Textures without an entry report season 0, so a test needs to list just the texture it
        // wants to change.
        return it == seasons.end() ? 0 : it->second;
    }
    bool RunInBackground(const void* owner, std::function<void()> call) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // The owner is stored beside the call so that CancelBackground can find it. The call waits
        // for RunBackground, which makes the moment of each build predictable.
        background.push_back({owner, std::move(call)});
        return true;
    }
    void CancelBackground(const void* owner, bool) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Drops the owner's queued calls without running them. A call that RunBackground has
        // already taken out is no longer in the list and is not affected.
        std::erase_if(background, [owner](const auto& b) { return b.first == owner; });
    }
    GroundViewState ViewState() const override
    {
        GroundViewState v;
        v.focus = focus;
        return v;
    }
    uint32_t CommandFrame() const override { return frame; }
    void RunBackground()
    {
        // Takes one call at a time, oldest first, until the list is empty, so work queued by a
        // running call is also done before this returns.
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (background.empty())
                    return;
                call = std::move(background.front().second);
                background.erase(background.begin());
            }
            // Called after the inner scope has given up the lock, since a build may call back into
            // this world and would otherwise deadlock on the mutex.
            call();
        }
    }
    void ApplyCompletions()
    {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Swapping the list out lets the completions run unlocked. One that queues another
            // adds it to the emptied list, where it waits for the next ApplyCompletions.
            run.swap(completions);
        }
        for (auto& done : run)
            done();
    }
    // The live passes an area handed over.
    std::vector<GroundPassRequest> Of(const void* area)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<GroundPassRequest> out;
        for (const auto& [h, r] : live) {
            if (r.area == area)
                out.push_back(r);
        }
        return out;
    }
    std::map<uint64_t, GroundPassRequest> Live()
    {
        // Returns a copy, so a snapshot taken before a change stays as it was and can be compared
        // with a later one.
        std::lock_guard<std::mutex> hold(lock);
        return live;
    }

    std::mutex lock;
    std::map<uint64_t, GroundPassRequest> live;
    // One texture per submission, never shortened by a release. The growth of its size between two
    // points is the number of submissions made there.
    std::vector<KUID> log;
    uint64_t next = 0;
    std::vector<std::function<void()>> completions;
    std::vector<std::pair<const void*, std::function<void()>>> background;
    std::map<KUID, uint8_t> seasons;
    WorldCoordinate focus;
    uint32_t frame = 0;
    // Requests held on after their release, as a world that frees them later does.
    bool keep = false;
    std::vector<GroundPassRequest> kept;
};

size_t Triangles(const std::vector<GroundPassRequest>& passes)
{
    // Counts over the index lists, three indices to a triangle, so vertices shared between
    // triangles do not distort the sum.
    size_t n = 0;
    for (const GroundPassRequest& r : passes)
        n += size_t(r.pass->IndexCount()) / 3;
    return n;
}

class GroundRenderTest : public ::testing::Test
{
protected:
    GroundGridSection* Shown(int16_t cx, int16_t cy)
    {
        GSECTION* s = ground.AddSection(PackedCellKey(cx, cy), GSECTION::kTagClassic);
        EXPECT_NE(s, nullptr);
        s->LoadNow();
        s->SetShown(true);
        // The cast is unchecked: the section must be a grid section, which the classic tag asked
        // for above gives.
        return static_cast<GroundGridSection*>(s);
    }
    // Frames until the builds they queue have run and shown their levels.
    void Frames(int n)
    {
        // The update comes first, so a build queued in frame 1 also runs in frame 1, but its level
        // is shown by the update of frame 2. That is why tests that wait for a level ask for two
        // frames, and tests that hide a section for one.
        for (int i = 0; i < n; ++i) {
            ground.UpdateLoadedSections(0.02f);
            world.RunBackground();
        }
    }

    // Declared before the ground so that it is destroyed after it: the ground releases its passes
    // through this world while it is torn down.
    PassWorld world;
    Ground ground{world};
};

// The renderer keeps each placement's transform as given, rows first; a
// placement without one is the identity.
TEST(GroundRenderClassicTransforms, EachPlacementKeepsItsMatrixAndOneWithoutIsTheIdentity)
{
    GroundWorkerHost host;
    // Every value is distinct and exact in a float, so plain comparison works. Placement 1 holds
    // 106.25 at row 1, column 2 and 109.25 at row 2, column 1, which would expose a transposed
    // matrix.
    std::vector<std::array<float, 16>> given(256);
    for (int p = 0; p < 256; ++p)
        for (int i = 0; i < 16; ++i)
            given[size_t(p)][size_t(i)] = float(p) * 100.0f + float(i) + 0.25f;
    // Each third placement, starting with 0, has no matrix, so given and missing ones are mixed
    // through the whole range of 256.
    const auto placement = [&](uint8_t p) -> const float* { return p % 3 == 0 ? nullptr : given[p].data(); };
    GroundRenderClassic render(host, placement);
    const GroundAreaMeshBuilder::Transform* transforms = render.Transforms();
    ASSERT_NE(transforms, nullptr);
    // Mismatches are counted and checked once, rather than reporting up to 4096 separate failures.
    int wrong = 0;
    for (int p = 0; p < 256; ++p)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float want = p % 3 == 0 ? (r == c ? 1.0f : 0.0f) : given[size_t(p)][size_t(r * 4 + c)];
                wrong += transforms[p][size_t(r)][size_t(c)] != want;
            }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GroundRenderTest, ALoadedSectionShowsTheLevelItsFocusDistanceWants)
{
    GroundGridSection* s = Shown(0, 0);
    // 600 m into the next cell north: the south row of areas lies 1060 m
    // away (level 2 at scenery detail 1), the middle and north rows 820 and
    // 580 m (level 1).
    world.focus = WorldCoordinate(0, 1, 120.0f, 600.0f, 0.0f, true);
    Frames(2);
    // Areas are numbered row by row from the south, three to a row, so the first three entries are
    // the row farthest from the focus.
    const int expected[9] = {2, 2, 2, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 9; ++i) {
        GroundAreaDraw* area = s->AreaDraw(i);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->ShownLevel(), expected[i]) << "area " << i;
        const std::vector<GroundPassRequest> passes = world.Of(area);
        ASSERT_EQ(passes.size(), 1u) << "one texture, one opaque pass";
        EXPECT_EQ(passes[0].texture, GSECTION::kDefaultTexture);
        EXPECT_FALSE(passes[0].blend);
        EXPECT_EQ(passes[0].pass->VertexCount() > 0, true);
        if (expected[i] == 1) {
            // Level 1 joins 2 by 2 cells, giving 12 by 12 blocks. The 4 corner blocks take 6
            // triangles, the 40 other edge blocks 5 and the 100 inner ones 2, because blocks on
            // the rim keep the extra vertices of their outer sides: 424 in all.
            EXPECT_EQ(Triangles(passes), size_t(4 * 6 + 40 * 5 + 100 * 2)) << "area " << i;
        }
    }
    // Closer: the focus on the section, every area at level 0, two
    // triangles a cell; the old levels' passes are gone.
    world.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(2);
    // One pass for each of the nine areas. A pass left over from the coarser levels would raise
    // the count.
    EXPECT_EQ(world.Live().size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s->AreaDraw(i)->ShownLevel(), 0) << "area " << i;
        // An area is 24 by 24 cells of 10 m, so two triangles a cell make 1152.
        EXPECT_EQ(Triangles(world.Of(s->AreaDraw(i))), 1152u) << "area " << i;
    }
    // Each switch queued one completion per area.
    EXPECT_EQ(s->AreaDraw(4)->PendingCompletions(), 2);
    world.ApplyCompletions();
    EXPECT_EQ(s->AreaDraw(4)->PendingCompletions(), 0);
    // The section's counter sums what its areas have outstanding, so it must be back at zero once
    // all completions have run.
    EXPECT_EQ(s->CompletionCounter()->load(), 0);
    // Hidden, the section withdraws every pass.
    s->SetShown(false);
    // Hiding takes effect in the next frame, not inside SetShown.
    Frames(1);
    EXPECT_TRUE(world.Live().empty());
    EXPECT_EQ(ground.Render().ActiveEntryCount(), 0u);
}

TEST_F(GroundRenderTest, SectionsShareAMaterialEntryUntilTheLastPassIsHidden)
{
    GroundGridSection* a = Shown(0, 0);
    GroundGridSection* b = Shown(1, 0);
    world.focus = WorldCoordinate(0, 0, 700.0f, 360.0f, 0.0f, true);
    Frames(2);
    // Two sections of nine areas, each area with one pass in the default texture. All 18 passes
    // hang on a single material entry.
    EXPECT_EQ(world.Live().size(), 18u);
    EXPECT_EQ(ground.Render().EntryCount(), 1u);
    EXPECT_EQ(ground.Render().ActiveEntryCount(), 1u);
    a->SetShown(false);
    Frames(1);
    EXPECT_EQ(world.Live().size(), 9u);
    // The nine passes of the second section still use the entry, so hiding the first must not
    // deactivate it.
    EXPECT_EQ(ground.Render().ActiveEntryCount(), 1u);
    b->SetShown(false);
    Frames(1);
    EXPECT_EQ(ground.Render().ActiveEntryCount(), 0u);
}

TEST_F(GroundRenderTest, ASeasonChangeResubmitsOnlyThatTexturesPasses)
{
    Shown(0, 0);
    GroundGridSection* b = Shown(1, 0);
    const KUID snowy(7, 70, 0);
    const uint8_t slot = b->FindOrAddTextureSlot(snowy, 255);
    // Moves the whole of b from the default texture to the new slot, so that two material entries
    // are in use and a season change can concern one of them alone.
    b->ReplaceTexture(GSECTION::kDefaultTexture, slot, nullptr, nullptr, true, 0.0f, 1.0f);
    world.focus = WorldCoordinate(0, 0, 700.0f, 360.0f, 0.0f, true);
    Frames(2);
    const std::map<uint64_t, GroundPassRequest> before = world.Live();
    // The border vertices b shares with a took the new texture too, so a's
    // east areas draw both.
    size_t snowyPasses = 0;
    for (const auto& [handle, request] : before)
        snowyPasses += request.texture == snowy ? 1u : 0u;
    // At least one pass per area of b in the new texture, and below at least one per area of a in
    // the default one. The exact split depends on the areas along the border, so it is measured
    // instead of fixed.
    ASSERT_GE(snowyPasses, 9u);
    ASSERT_GE(before.size() - snowyPasses, 9u);
    const size_t logged = world.log.size();
    world.seasons[snowy] = 2;
    // The time is far beyond any scheduled season check, so the check is due in this very call.
    ground.Render().Update(1e9);
    const std::map<uint64_t, GroundPassRequest> after = world.Live();
    ASSERT_EQ(after.size(), before.size());
    size_t kept = 0;
    for (const auto& [handle, request] : after) {
        if (request.texture == snowy) {
            // A resubmitted pass gets a new handle and the old one is released, so the number of
            // live passes stays the same while the handles differ.
            EXPECT_EQ(before.count(handle), 0u) << "resubmitted";
            EXPECT_EQ(request.variant, 2);
        } else {
            EXPECT_EQ(before.count(handle), 1u) << "untouched";
            EXPECT_EQ(request.variant, 0);
            ++kept;
        }
    }
    EXPECT_EQ(kept, before.size() - snowyPasses);
    // Exactly one submission per pass of the changed texture; more would mean that a pass was sent
    // twice or that the other texture was touched.
    EXPECT_EQ(world.log.size() - logged, snowyPasses);
    // No change, no resubmission; the next check is 10 to 11 s away.
    ground.Render().Update(1e9 + 5.0);
    // By now the next check is due and runs, but it finds season 2 again and submits nothing.
    ground.Render().Update(1e9 + 20.0);
    EXPECT_EQ(world.log.size() - logged, snowyPasses);
}

TEST_F(GroundRenderTest, AHeightEditRebuildsOnceTheEarlierCompletionsAreApplied)
{
    GroundGridSection* s = Shown(0, 0);
    world.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(2);
    const std::map<uint64_t, GroundPassRequest> before = world.Live();
    // The edit reaches the vertex alone. The InvalidateAt below is what marks the area's drawn
    // heights as out of date.
    s->GetVertexAccessor(360.0f, 360.0f)->SetHeight(25.0f);
    s->InvalidateAt(WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true), GroundArea::kDirtyHeights);
    Frames(1);
    // The first build's completions have not been applied yet, so the area must keep its old pass
    // and old heights for this frame.
    std::map<uint64_t, GroundPassRequest> held = world.Live();
    EXPECT_EQ(held.size(), before.size());
    for (const auto& [handle, request] : held)
        EXPECT_EQ(before.count(handle), 1u) << "completions are outstanding";
    world.ApplyCompletions();
    // One frame is enough here for the edited area to show its new pass, as the dirty mark
    // outlasted the wait.
    Frames(1);
    const std::vector<GroundPassRequest> centre = world.Of(s->AreaDraw(4));
    ASSERT_EQ(centre.size(), 1u);
    float top = 0.0f;
    for (const GroundAreaVertex& v : centre[0].pass->Vertices())
        top = std::max(top, v.position[2]);
    // The rest of the section is flat at 0, so the highest vertex in the centre area is the edited
    // one.
    EXPECT_EQ(top, 25.0f);
    // The map is ordered by handle, so its last entry is the newest submission and must come from
    // after the edit.
    EXPECT_EQ(before.count(world.Live().rbegin()->first), 0u);
}

TEST_F(GroundRenderTest, GridModeShowsOneGridPassAndTexturedModeComesBack)
{
    GroundGridSection* s = Shown(0, 0);
    world.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(2);
    // Clears what the first build left outstanding, so that the mode change can rebuild at once.
    // The same is done before switching back.
    world.ApplyCompletions();
    ground.SetAreaDisplayMode(1);
    Frames(2);
    std::vector<GroundPassRequest> passes = world.Of(s->AreaDraw(0));
    // The grid pass replaces the textured one: an area showing both would hand over two passes.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0].grid);
    EXPECT_EQ(passes[0].texture, DisplayPass::kPlainTexture);
    world.ApplyCompletions();
    ground.SetAreaDisplayMode(0);
    Frames(2);
    passes = world.Of(s->AreaDraw(0));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_FALSE(passes[0].grid);
    EXPECT_EQ(passes[0].texture, GSECTION::kDefaultTexture);
}

TEST_F(GroundRenderTest, HoleCellsAreLeftOutAndPortalsSetTheirHeights)
{
    GroundGridSection* s = Shown(0, 0);
    int owner = 0;
    const float south[3] = {0.0f, -1.0f, 0.0f};
    // Kind 0 at floor height 20 with offset 3 and slope 0.5: vertices 1 to 3
    // (y = 400) at 20, vertices 4 to 6 (y = 410) at 3 + 20 - 5.
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 301.0f, 399.0f, 20.0f), south, 0, 3.0f, 0.5f);
    // Far away every other area is coarse; this one stays at level 0.
    world.focus = WorldCoordinate(0, 2, 360.0f, 700.0f, 0.0f, true);
    Frames(2);
    GroundAreaDraw* area = s->AreaDraw(4);
    EXPECT_EQ(area->ShownLevel(), 0);
    const std::vector<GroundPassRequest> passes = world.Of(area);
    ASSERT_EQ(passes.size(), 1u);
    // Two cells (top-left at (290, 400) and (300, 400)) are left out.
    EXPECT_EQ(Triangles(passes), 1152u - 4u);
    // Keyed by exact position, which works because grid vertices sit on whole multiples of 10 m.
    std::map<std::pair<float, float>, float> heights;
    for (const GroundAreaVertex& v : passes[0].pass->Vertices())
        heights[{v.position[0], v.position[1]}] = v.position[2];
    for (float x : {290.0f, 300.0f, 310.0f}) {
        EXPECT_EQ((heights[{x, 400.0f}]), 20.0f) << x;
        // With slope 0.5 the 10 m from y 400 to y 410 lower the height by 5, so 3 + 20 - 5 gives
        // 18.
        EXPECT_EQ((heights[{x, 410.0f}]), 18.0f) << x;
    }
    // The next vertex to the east lies outside the portal and keeps the flat ground's height.
    EXPECT_EQ((heights[{320.0f, 400.0f}]), 0.0f);
}

TEST_F(GroundRenderTest, QuadAreasDrawTheirFortyEightCellGridAndOneFanFarAway)
{
    GroundGridSection* sections[2] = {};
    // Cells are 720 m wide, so row 20 begins 14400 m north of row 0 while the focus stays in row
    // 0.
    const int16_t rows[2] = {0, 20};
    for (int k = 0; k < 2; ++k) {
        GSECTION* q = ground.AddSection(PackedCellKey(0, rows[k]), GSECTION::kTagQuad);
        ASSERT_NE(q, nullptr);
        q->LoadNow();
        q->SetShown(true);
        sections[k] = static_cast<GroundGridSection*>(q);
    }
    world.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(2);
    ASSERT_NE(sections[0]->AreaDraw(4), nullptr);
    EXPECT_EQ(sections[0]->AreaDraw(4)->ShownLevel(), 0);
    // A quad area covers the same 240 m as a classic one but in 5 m cells, hence 48 a side and
    // 4608 triangles.
    EXPECT_EQ(Triangles(world.Of(sections[0]->AreaDraw(4))), 48u * 48u * 2u);
    // 14 km away at scenery detail 1: level 5, step 48, one fan with every
    // edge vertex around the middle one, in the whole-section texture.
    for (int i = 0; i < 9; ++i) {
        GroundAreaDraw* far = sections[1]->AreaDraw(i);
        EXPECT_EQ(far->ShownLevel(), 5);
        const std::vector<GroundPassRequest> passes = world.Of(far);
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_TRUE(passes[0].wholeSection);
        EXPECT_EQ(passes[0].texture, DisplayPass::kPlainTexture);
        // The rim of a 48 by 48 grid has 4 x 48 = 192 vertices. A fan has one triangle per rim
        // vertex, and the middle vertex brings the vertex count to 193.
        EXPECT_EQ(Triangles(passes), 192u);
        EXPECT_EQ(passes[0].pass->VertexCount(), 193);
    }
}

TEST_F(GroundRenderTest, ABuildDroppedBeforeItRanGivesItsAreaBackForTheNextOne)
{
    GroundGridSection* s = Shown(0, 0);
    ground.UpdateLoadedSections(0.02f); // queues the builds
    GroundAreaDraw* area = s->AreaDraw(4);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->IsBuilding());
    // The background list has not been run yet, so the queued call is removed before it starts.
    // The area must clear its building state itself, or it would wait for a result that never
    // comes.
    area->CancelQueuedBuilds();
    EXPECT_FALSE(area->IsBuilding());
    // Minus one means that no level is shown.
    EXPECT_EQ(area->ShownLevel(), -1);
    Frames(3);
    EXPECT_EQ(area->ShownLevel(), 0);
}

TEST_F(GroundRenderTest, ATextureEditKeepsTheOldLevelDrawingUntilTheNewOneIsShown)
{
    GroundGridSection* s = Shown(0, 0);
    world.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(2);
    world.ApplyCompletions();
    const std::map<uint64_t, GroundPassRequest> before = world.Live();
    ASSERT_EQ(before.size(), 9u);
    s->InvalidateAreas(GroundArea::kDirtyLevels);
    // Updates without running the background list, which stops the test between the queuing of the
    // rebuild and its result.
    ground.UpdateLoadedSections(0.02f);
    // Rebuilds are queued; the retired level still draws.
    EXPECT_EQ(s->AreaDraw(4)->ShownLevel(), -1);
    EXPECT_TRUE(s->AreaDraw(4)->IsBuilding());
    std::map<uint64_t, GroundPassRequest> during = world.Live();
    EXPECT_EQ(during.size(), 9u);
    // The same nine handles are still live, so the old passes were kept and not sent again.
    for (const auto& [handle, request] : during)
        EXPECT_EQ(before.count(handle), 1u);
    world.RunBackground();
    // The builds have run, and this second update swaps the levels: new passes are shown and the
    // retired ones released.
    ground.UpdateLoadedSections(0.02f);
    EXPECT_EQ(s->AreaDraw(4)->ShownLevel(), 0);
    const std::map<uint64_t, GroundPassRequest> after = world.Live();
    EXPECT_EQ(after.size(), 9u);
    for (const auto& [handle, request] : after)
        EXPECT_EQ(before.count(handle), 0u) << "the retired passes are withdrawn";
}

TEST_F(GroundRenderTest, LevelChangesWaitWhileTooManyCompletionsAreOutstanding)
{
    GroundGridSection* s = Shown(0, 0);
    struct Case
    {
        uint32_t frame;
        int outstanding;
        int level;
        bool throttled;
    };
    // Per frame the first switch is checked: up to 30 outstanding for level
    // 0 down to 10 for level 4 (and beyond); later switches of that frame pass.
    const Case cases[] = {
        {1, 11, 4, true},  {1, 11, 0, false}, {1, 11, 4, false}, {2, 11, 4, true},
        {2, 10, 4, false}, {3, 31, 0, true},  {3, 30, 0, false}, {4, 16, 9, true},
    };
    // The order matters, since a case depends on earlier ones of its frame. In frame 1 the first
    // check refuses level 4 because 11 is over 10, then the same request passes as a later one.
    // Frame 2 checks afresh and refuses it again. Level 9 uses the limit of level 4, so 16 is too
    // many.
    for (const Case& c : cases) {
        world.frame = c.frame;
        s->CompletionCounter()->store(c.outstanding);
        EXPECT_EQ(s->ThrottleAreaLevelChange(c.level), c.throttled)
            << "frame " << c.frame << " outstanding " << c.outstanding << " level " << c.level;
    }
    // No build has run in this test, so zero is the true count and replaces the made-up ones.
    s->CompletionCounter()->store(0);
}

TEST(GroundDisplayPass, PassesTheWorldStillHoldsKeepTheirDataAfterTheGroundIsGone)
{
    PassWorld world;
    world.keep = true;
    {
        // The inner scope destroys the ground while the world lives on with its kept requests and
        // queued completions.
        Ground ground(world);
        GSECTION* s = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        s->LoadNow();
        s->SetShown(true);
        for (int i = 0; i < 2; ++i) {
            ground.UpdateLoadedSections(0.02f);
            world.RunBackground();
        }
        EXPECT_EQ(world.Live().size(), 9u);
    }
    EXPECT_TRUE(world.Live().empty()) << "the ground withdrew its passes";
    // Nine submissions in total over both frames, so no area handed over its pass twice.
    ASSERT_EQ(world.kept.size(), 9u);
    for (const GroundPassRequest& r : world.kept)
        EXPECT_GT(r.pass->VertexCount(), 0) << "a pass keeps its own copy of its vertices";
    world.kept.clear(); // the last references: the passes go now, after their entries
    // These completions run after the ground and its areas are gone, so they must not reach into
    // either.
    world.ApplyCompletions();
}

TEST(GroundDisplayPass, HidingAPassNeverShownDoesNothing)
{
    PassWorld world;
    GroundRenderClassic render(world, nullptr);
    GroundMaterialEntry entry(render, KUID(1, 2, 0));
    // The pass holds a plain pointer to the entry. Being declared last, it is destroyed first,
    // before the entry and the renderer that it refers to.
    auto pass = std::make_shared<DisplayPass>(world, &entry, DisplayPass::Kind::Texture, true, 0, 0, nullptr);
    // The world fails the test on a release of an unknown handle, so this also shows that no
    // release is sent for a pass that was never submitted.
    pass->Hide();
    EXPECT_FALSE(pass->IsShown());
    EXPECT_TRUE(pass->IsBlend());
    pass->Show();
    // A second Show must neither submit again nor count the pass twice in its entry, or the single
    // Hide below would leave the entry active.
    pass->Show();
    EXPECT_EQ(world.Live().size(), 1u);
    EXPECT_EQ(entry.PassCount(), 1u);
    EXPECT_EQ(render.ActiveEntryCount(), 1u);
    entry.SetVariant(0);
    EXPECT_EQ(world.log.size(), 1u) << "the same variant resubmits nothing";
    pass->Hide();
    EXPECT_TRUE(world.Live().empty());
    EXPECT_EQ(render.ActiveEntryCount(), 0u);
}

} // namespace groundrendertest
