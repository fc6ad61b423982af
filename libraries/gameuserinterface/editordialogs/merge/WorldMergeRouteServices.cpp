#include "merge/WorldMergeRouteServices.h"

#include "layers/WorldLayerServices.h"

#include "Objects.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "objects/MapKindBase.h"
#include "sections/GSECTION.h"
#include "persistence/W2TrainFiles.h"
#include "state/W2WorldState.h"
#include "train/TrainList.h"

#include <cmath>

namespace
{

std::vector<MergeRouteServices::Cell> SectionsOf(const W2WorldState& world)
{
    std::vector<MergeRouteServices::Cell> cells;
    Ground* ground = GroundWorldMember::FindGround(world);
    if (!ground)
        return cells;
    const int32_t count = ground->CountSections();
    for (int32_t i = 0; i < count; ++i)
        if (const GSECTION* section = ground->GetSectionByIndex(uint32_t(i)))
            cells.emplace_back(section->CellX(), section->CellY());
    return cells;
}

// Each stretch with a curve, as the merge maps draw it: its curve from its
// reference cell and the box through a few points of it.
std::vector<MiniMapStretch> TrackOf(const W2WorldState& world)
{
    std::vector<MiniMapStretch> track;
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return track;
    for (uint32_t id = 0; id < cel->GetTrackStretchIdLimit(); ++id)
    {
        TrackStretch* stretch = cel->GetTrackStretch(id);
        // A stretch missing an end has no curve to show.
        if (!stretch || stretch->GetLength() <= 0.0f)
            continue;
        MiniMapStretch shown;
        shown.segment = stretch->GetCurve();
        const WorldCoordinate::CellPair cell = stretch->GetReferenceCell();
        shown.cellX = cell.x;
        shown.cellY = cell.y;
        const double ox = double(cell.x) * double(WorldCoordinate::kCellSize);
        const double oy = double(cell.y) * double(WorldCoordinate::kCellSize);
        for (int i = 0; i <= 8; ++i)
        {
            const Zel::Vector3 p = shown.segment.Evaluate(float(i) / 8.0f);
            if (std::isfinite(p.x) && std::isfinite(p.y))
                shown.bounds.Extend(ox + double(p.x), oy + double(p.y));
        }
        if (!shown.bounds.IsEmpty())
            track.push_back(shown);
    }
    return track;
}

// The merge id of the first stretch of the world carrying an object whose new
// layer is below the stretch's new one; -1 when none. Merge ids of the source
// are its own layer ids + 64.
int32_t OutOfOrder(const W2WorldState& world, const MergeLayerPlan::Table& newIds, int32_t mergeBase)
{
    const WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return -1;
    for (uint32_t id = 0; id < cel->GetTrackStretchIdLimit(); ++id)
    {
        const TrackStretch* stretch = cel->GetTrackStretch(id);
        if (!stretch)
            continue;
        const int32_t stretchLayer = newIds[stretch->GetLayer()];
        if (stretchLayer < 0)
            continue;
        for (const TrackStretch::Attached& attached : stretch->GetAttached())
        {
            const auto* object = dynamic_cast<const MapKindBase*>(attached.object);
            // Road cars come and go with the traffic: they stand in no layer of their own.
            if (!object || attached.object->IsRoadCar())
                continue;
            const int32_t objectLayer = newIds[object->GetLayer()];
            if (objectLayer >= 0 && objectLayer < stretchLayer)
                return int32_t(stretch->GetLayer()) + mergeBase;
        }
    }
    return -1;
}

// The world's trains, when it keeps a train list (the editor's worlds may not).
TrainList* TrainsOf(W2WorldState& world)
{
    return dynamic_cast<TrainList*>(W2TrainFiles::Get().GetTrainList(world));
}

} // namespace

// The layer services' window for questions that only ask: texts from the host, nothing shown or started.
class WorldMergeRouteServices::QuietWindow final : public LayerDialogWindow
{
public:
    explicit QuietWindow(MergeRouteHost& host) : m_host(host) {}
    void StartMergeIntoLayer(uint8_t) override {}
    void ShowMessage(const std::string&, int32_t) override {}
    double Now() const override { return 0.0; }
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }

private:
    MergeRouteHost& m_host;
};

LayerDialogServices* WorldMergeRouteServices::GetLayerContents(bool source)
{
    if (!m_quiet)
        m_quiet = std::make_unique<QuietWindow>(m_host);
    std::unique_ptr<LayerDialogServices>& contents = source ? m_mContents : m_dContents;
    if (!contents)
        contents = std::make_unique<WorldLayerServices>(source ? m_m : m_d, *m_quiet);
    return contents.get();
}

WorldMergeRouteServices::WorldMergeRouteServices(W2WorldState& destination, W2WorldState& source,
                                                 MergeRouteHost& host)
    : m_d(destination), m_m(source), m_host(host),
      m_dItems(std::make_unique<WorldMergeItems>(TrackWorldMembers::GetWorldCel(destination), Objects::Find(&destination),
                                                 TrainsOf(destination))),
      m_mItems(std::make_unique<WorldMergeItems>(TrackWorldMembers::GetWorldCel(source), Objects::Find(&source),
                                                 TrainsOf(source)))
{
}

WorldMergeRouteServices::~WorldMergeRouteServices() = default;

std::vector<MergeRouteServices::Cell> WorldMergeRouteServices::GetSourceSections() const
{
    return SectionsOf(m_m);
}

std::vector<MergeRouteServices::Cell> WorldMergeRouteServices::GetDestinationSections() const
{
    return SectionsOf(m_d);
}

std::vector<MiniMapStretch> WorldMergeRouteServices::GetTrack(bool source) const
{
    return TrackOf(source ? m_m : m_d);
}

LayerTable& WorldMergeRouteServices::GetDestinationLayers()
{
    LayerTable* table = TrackWorldMembers::GetLayerTable(m_d);
    return table ? *table : m_noDLayers;
}

LayerTable& WorldMergeRouteServices::GetSourceLayers()
{
    LayerTable* table = TrackWorldMembers::GetLayerTable(m_m);
    return table ? *table : m_noMLayers;
}

int32_t WorldMergeRouteServices::FirstOutOfOrder(const MergeLayerPlan::NewIds& ids) const
{
    const int32_t inDestination = OutOfOrder(m_d, ids.destination, 0);
    return inDestination >= 0 ? inDestination : OutOfOrder(m_m, ids.source, 64);
}

int32_t WorldMergeRouteServices::CheckObjectOrder(const MergeLayerPlan::NewIds& ids) const
{
    return FirstOutOfOrder(ids);
}

bool WorldMergeRouteServices::CheckTrackOrder(const MergeLayerPlan::NewIds& ids) const
{
    return FirstOutOfOrder(ids) >= 0;
}
