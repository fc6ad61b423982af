/*
 * Lays a bridge's deck as legacy track and keeps the one installed source of deck descriptions.
 * Make builds a second spec over the accessor and configuration of the bridge's own spec, and
 * MakePiece then turns each piece input into one track object of that spec, wrapped in its own
 * node.
 */
#include "stretchmesh/TrackBridgeDecks.h"

#include "graph/TrackBridge.h"
#include "splinemesh/SplineMeshParams.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "trackobjects/TrackMeshObject.h"

#include <atomic>
#include <utility>

namespace TrackBridgeDecksLocal {

// Atomic for the pointer alone; it does not keep the installed object alive.
std::atomic<const TrackBridgeDecks*> g_decks{nullptr};

} // namespace TrackBridgeDecksLocal

void TrackBridgeDecks::Install(const TrackBridgeDecks* decks)
{
    TrackBridgeDecksLocal::g_decks.store(decks);
}

const TrackBridgeDecks* TrackBridgeDecks::Get()
{
    return TrackBridgeDecksLocal::g_decks.load();
}

BridgeDeckSpec::BridgeDeckSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config,
                               const TrackBridgeDeck& deck)
    : TrackSpec(kuid, accessor, config), m_height(deck.height), m_endLength(deck.endLength), m_plain(deck.plain)
{
}

std::unique_ptr<TrackBridgeDeckMaker> TrackBridgeDeckMaker::Make(const KUID& kuid, const TrackBridgeDeck& deck)
{
    auto* source = deck.spec.As<HolvarBaseSpec>();
    if (!source || !source->GetAccessor())
        return nullptr;
    auto spec = std::make_unique<BridgeDeckSpec>(kuid, source->GetAccessor(), source->GetConfig(), deck);
    // Runs on the finished object, so virtual calls reach BridgeDeckSpec's overrides, which they
    // would not from the base constructor.
    spec->Init();
    return std::unique_ptr<TrackBridgeDeckMaker>(new TrackBridgeDeckMaker(deck.spec, std::move(spec)));
}

TrackBridgeDeckMaker::TrackBridgeDeckMaker(SpecReference source, std::unique_ptr<BridgeDeckSpec> deck)
    : m_source(std::move(source)), m_deck(std::move(deck))
{
}

std::unique_ptr<TrackStretchMeshPart> TrackBridgeDeckMaker::MakePiece(const TrackBridgePieceInput& input)
{
    if (!input.bridge)
        return nullptr;
    SplineMeshParams params;
    params.InitFromStretch(*input.bridge);
    const WorldCoordinate::CellPair cell = input.bridge->GetReferenceCell();
    params.cellX = cell.x;
    params.cellY = cell.y;
    params.spec = SpecReference(m_deck.get());
    const Zel::Vector3 points[2] = {Zel::Vector3{input.start.x, input.start.y, input.start.z},
                                    Zel::Vector3{input.end.x, input.end.y, input.end.z}};
    const Zel::Vector3 tangents[2] = {input.startDirection, input.endDirection};
    params.count = 1;
    // Both arrays are locals that params merely points to, so params must not be used after this
    // call returns. One segment needs two points and two tangents.
    params.endPoints = points;
    params.tangents = tangents;
    params.start = input.distance;
    params.length = input.length;
    params.flags = 0;
    // The bits add up: track on both sides gives 3, on neither 0.
    if (input.neighbourFlags & TrackBridgePieceInput::kTrackBefore)
        params.flags |= 1;
    if (input.neighbourFlags & TrackBridgePieceInput::kTrackAfter)
        params.flags |= 2;
    std::unique_ptr<TrackMeshObject> object =
        m_deck->CreateBridgeTrackObject(params, input.sectionScale, input.startPiece, input.endPiece);
    // No object means no part, so an empty node is not handed out.
    if (!object)
        return nullptr;
    auto node = std::make_unique<TrackMeshNode>();
    node->AddChild(std::move(object));
    return std::make_unique<TrackMeshNodePart>(std::move(node));
}
