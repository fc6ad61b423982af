#pragma once

#include "kinds/SpecKinds.h"
#include "specs/LazySpecReference.h"

#include <vector>

// One further track a bridge carries beside its own.
struct BridgeAttachedTrack
{
    float offset = 0.0f;
    bool reversed = false;
    bool second = true;
    KUID track;
    LazySpecReference spec;
};

// The spec of a "bridge" asset: a track drawn as a bridge that can carry
// further tracks. Besides the track's "length" and "width" it reads the
// bridge's "height" (above 0 raised, below 0 sunken), "endlength", the
// start and end pieces ("initiator", "terminator": the mesh <name>/<name>.im
// of the asset, lower-cased), and its carried tracks: one per non-zero
// "trackoffsets" entry, reversed where "trackdirections" has a value above 0
// at that index, of the "bridgetrack" asset (default <kuid:-1:15>). Linking
// resolves an "alias" (which must be a bridge) and the carried tracks; a
// bridge that carries nothing, or only specs that are neither track nor road
// and has no piece meshes, is plain (and then not sunken).
class BridgeAssetSpec final : public BridgeSpec
{
public:
    static constexpr KUID kDefaultBridgeTrack{-1, 15, 127};

    BridgeAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    bool LinkSpecs() override;

    bool IsBridge() const { return true; }
    bool IsRaised() const { return m_raised; }
    bool IsSunken() const { return m_sunken; }
    bool IsPlain() const { return m_plain; }
    float GetHeight() const { return m_height; }
    float GetEndLength() const { return m_endLength; }
    float GetLength() const { return m_length; }
    float GetWidth() const { return m_width; }
    const KUID& GetAlias() const { return m_alias; }
    // The piece meshes' paths in the asset (empty without one).
    const CXString& GetStartPiece() const { return m_startPiece; }
    const CXString& GetMiddlePiece() const { return m_middlePiece; }
    const CXString& GetEndPiece() const { return m_endPiece; }
    const std::vector<BridgeAttachedTrack>& GetAttachedTracks() const { return m_tracks; }

    // The mesh path of a piece name: <name>/<name>.im, canonical (lower case,
    // "/" separated, no leading slash); empty for no name or one that leaves
    // the asset.
    static CXString PiecePath(const char* name);

private:
    bool PieceHasFile(const CXString& path) const;

    float m_length = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_endLength = 0.0f;
    bool m_raised = false;
    bool m_sunken = false;
    bool m_plain = false;
    KUID m_alias;
    CXString m_startPiece;
    CXString m_middlePiece;
    CXString m_endPiece;
    std::vector<BridgeAttachedTrack> m_tracks;
};

bool IsBridgeSpec(const MarrowinSpec* spec);
