#pragma once

#include "graph/TrackBridgeMeshBuild.h"
#include "graph/TrackSpecLookup.h"
#include "spec/SpecReference.h"
#include "specs/TrackSpec.h"

#include <memory>
#include <vector>

// What a bridge asset's spec says of its deck, as the track meshes build it.
struct TrackBridgeDeck
{
    // The bridge asset's own spec: its configuration and files.
    SpecReference spec;
    // "height": above 0 a tunnel (its ends cut the ground), below 0 raised.
    float height = 0.0f;
    // "endlength": the length of the start and end pieces.
    float endLength = 0.0f;
    // A deck that carries no track of its own: its pieces are laid straight.
    bool plain = false;
    // The tracks it carries beside its own, in entry order.
    std::vector<TrackSpecPart> tracks;
};

// The bridge specs live above the track meshes (with the map-object kinds),
// so they answer through this seam, installed once by the program before
// worlds are made. Without one no asset is a bridge to the track meshes.
//
// Lock: none of its own; implementations read the specs under their locks
// and may be asked from any world's thread.
class TrackBridgeDecks
{
public:
    virtual ~TrackBridgeDecks() = default;
    // False when the asset is not a bridge whose spec is loaded.
    virtual bool FindDeck(const KUID& kuid, TrackBridgeDeck& deck) const = 0;

    // Null uninstalls; the decks must outlive every world made meanwhile.
    static void Install(const TrackBridgeDecks* decks);
    static const TrackBridgeDecks* Get();
};

// A bridge's deck read as legacy track from the bridge asset's own
// configuration: its section mesh (the asset's mesh file), its "initiator"
// and "terminator" pieces, "length" and "width", with the deck's height, end
// length and plain mark.
class BridgeDeckSpec final : public TrackSpec
{
public:
    BridgeDeckSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config,
                   const TrackBridgeDeck& deck);
    float GetBridgeHeight() const override { return m_height; }
    float GetBridgeEndLength() const override { return m_endLength; }
    bool IsPlainDeck() const override { return m_plain; }

private:
    float m_height;
    float m_endLength;
    bool m_plain;
};

// A bridge spec's side of building a bridge's mesh: each piece is one track
// object of the deck (the start piece on the initiator mesh, the end piece
// on the terminator, sections on the section mesh stretched by the section
// scale), under a node of its own. A piece whose mesh is missing is left out.
//
// World thread only; the spec's meshes load on their own.
class TrackBridgeDeckMaker final : public TrackBridgeMeshMaker
{
public:
    // Null when the deck's spec cannot be read as track (no spec, no files).
    static std::unique_ptr<TrackBridgeDeckMaker> Make(const KUID& kuid, const TrackBridgeDeck& deck);

    float GetSectionLength() const override { return m_deck->GetLength(); }
    float GetEndLength() const override { return m_deck->GetBridgeEndLength(); }
    float GetHeight() const override { return m_deck->GetBridgeHeight(); }
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackBridgePieceInput& input) override;
    // Whether the deck's meshes are loaded (asking queues their load).
    bool Ready() { return m_deck->AreMeshesReady(); }
    BridgeDeckSpec& GetDeck() { return *m_deck; }

private:
    TrackBridgeDeckMaker(SpecReference source, std::unique_ptr<BridgeDeckSpec> deck);

    // Holds the asset's accessor while the deck's meshes read from it.
    SpecReference m_source;
    std::unique_ptr<BridgeDeckSpec> m_deck;
};
