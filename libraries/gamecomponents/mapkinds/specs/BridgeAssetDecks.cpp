/*
 * Answers the track meshes' deck lookups from bridge specs found through the spec manager.
 * FindDeck copies the figures and carried tracks into the caller's deck and gives it the spec
 * reference.
 */
#include "specs/BridgeAssetDecks.h"

#include "manager/KOBSpecLookup.h"
#include "specs/BridgeAssetSpec.h"

#include <mutex>

// On false the caller's deck is left untouched; it is reset only once a bridge has been found.
bool BridgeAssetDecks::FindDeck(const KUID& kuid, TrackBridgeDeck& deck) const
{
    if (kuid.IsNull())
        return false;
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &IsBridgeSpec, false, false);
    const auto* bridge = spec.As<BridgeAssetSpec>();
    if (!bridge)
        return false;
    deck = TrackBridgeDeck();
    deck.height = bridge->GetHeight();
    deck.endLength = bridge->GetEndLength();
    deck.plain = bridge->IsPlain();
    for (const BridgeAttachedTrack& entry : bridge->GetAttachedTracks()) {
        TrackSpecPart part;
        part.offset = entry.offset;
        part.kuid = entry.track;
        // The spec's flag is set where "trackdirections" is positive: that
        // track runs start to end with the bridge.
        part.sameDirection = entry.reversed;
        deck.tracks.push_back(part);
    }
    deck.spec = std::move(spec);
    return true;
}

void BridgeAssetDecks::InstallForProgram()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Install receives a bare pointer, so the object is a static that lasts until the program
        // ends.
        static const BridgeAssetDecks decks;
        TrackBridgeDecks::Install(&decks);
    });
}
