#pragma once

#include "stretchmesh/TrackBridgeDecks.h"

// The track meshes' view of bridge assets: the deck of a loaded bridge spec
// (its height, end length, plain mark and carried tracks), its spec handed
// over for the deck's own meshes.
//
// No lock of its own: the spec manager takes its own.
class BridgeAssetDecks final : public TrackBridgeDecks
{
public:
    bool FindDeck(const KUID& kuid, TrackBridgeDeck& deck) const override;

    // Installs one for the process (once; later calls keep it).
    static void InstallForProgram();
};
