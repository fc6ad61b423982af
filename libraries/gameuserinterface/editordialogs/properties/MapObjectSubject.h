#pragma once

#include "properties/DlgProperties.h"
#include "properties/PropertyScriptCalls.h"

#include "kuid/KUID.h"

#include <memory>

class MapKindBase;
class WorldCel;

// A placed map object of a real world as the properties dialog's subject:
// its name, its layer and bound (secondary) layer, and, for an object on the
// track, the stretch that carries it (looked up in the world's track cell).
// An object whose own name is its script name keeps the two together when
// renamed, so scripts find it by its new name. With a script whose class is
// a "PropertyObject", its properties and property page are the script's, and
// the properties the script is given become the soup a map object saves.
//
// World thread only.
class MapObjectSubject : public PropertiesSubject
{
public:
    // cel may be null (a world without track: nothing is on the track);
    // script null for an object without a script.
    MapObjectSubject(MapKindBase& object, const WorldCel* cel, std::unique_ptr<PropertyScriptCalls> script = nullptr);
    ~MapObjectSubject() override;

    Kind GetKind() const override { return kMapObject; }
    bool IsPropertyObject() const override;
    bool GetProperties(TagContainer& properties) override;
    bool SetProperties(const TagContainer& properties) override;
    // Its script's page (ScriptPageScript), when it is a property object.
    std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page) override;
    std::string GetName() const override;
    void Rename(const std::string& name) override;
    bool HasScriptName() const override;
    uint8_t GetLayer() const override;
    uint8_t GetBoundLayer() const override;
    void SetLayer(uint8_t id) override;
    void SetBoundLayer(uint8_t id) override;
    uint32_t GetObjectFlags() const override;
    bool IsAttachedStretchInLayers(uint8_t from, uint8_t to, uint8_t& layer) const override;

private:
    // The stretch's layer when the object is on the track.
    bool FindCarrierLayer(uint8_t& layer) const;

    MapKindBase& m_object;
    const WorldCel* m_cel;
    std::unique_ptr<PropertyScriptCalls> m_script;
};

class TrackStretch;

// A stretch of a real track cell as the properties dialog's subject: its
// name, its layer (a move between the route's and the session's half takes
// an id of the new half) and bound (second) layer, and the layers of the map
// objects it carries. Rail track whose spec reads a track condition
// (HasTrackCondition) has the track properties library's page
// (kTrackLibrary): the library is handed the stretch's own condition and the
// spec's default when the subject is made, and the condition the accepted
// dialog reads back from it becomes the stretch's. Other track, or a missing
// library, has no page.
//
// World thread only; the stretch and the library outlive it.
class StretchSubject : public PropertiesSubject
{
public:
    static constexpr KUID kTrackLibrary{401543, 3121, 0};

    // library null: none asked for, missing, or its script failed; it is
    // not used for track without a condition.
    explicit StretchSubject(TrackStretch& stretch, std::unique_ptr<PropertyScriptCalls> library = nullptr);
    ~StretchSubject() override;

    // Whether the stretch's spec reads a track condition (false when it does not resolve).
    static bool SpecHasTrackCondition(const TrackStretch& stretch);

    Kind GetKind() const override { return kStretch; }
    bool IsPropertyObject() const override;
    bool GetProperties(TagContainer& properties) override;
    bool SetProperties(const TagContainer& properties) override;
    std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page) override;
    std::string GetName() const override;
    void Rename(const std::string& name) override;
    uint8_t GetLayer() const override;
    uint8_t GetBoundLayer() const override;
    void SetLayer(uint8_t id) override;
    void SetBoundLayer(uint8_t id) override;
    bool HasAttachedObjectInLayers(uint8_t from, uint8_t to) const override;
    bool HasTrackCondition() const override { return m_hasCondition; }
    void SetTrackCondition(float condition) override;

private:
    TrackStretch& m_stretch;
    bool m_hasCondition;
    std::unique_ptr<PropertyScriptCalls> m_library;
};
