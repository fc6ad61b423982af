#pragma once

#include "properties/DlgProperties.h"
#include "properties/PropertyScriptCalls.h"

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
// objects it carries. Its track condition is left alone (the spec marks
// the track reads do not say whether a spec has one).
//
// World thread only.
class StretchSubject : public PropertiesSubject
{
public:
    explicit StretchSubject(TrackStretch& stretch) : m_stretch(stretch) {}

    Kind GetKind() const override { return kStretch; }
    bool IsPropertyObject() const override { return false; }
    bool GetProperties(TagContainer&) override { return false; }
    bool SetProperties(const TagContainer&) override { return false; }
    std::string GetName() const override;
    void Rename(const std::string& name) override;
    uint8_t GetLayer() const override;
    uint8_t GetBoundLayer() const override;
    void SetLayer(uint8_t id) override;
    void SetBoundLayer(uint8_t id) override;
    bool HasAttachedObjectInLayers(uint8_t from, uint8_t to) const override;

private:
    TrackStretch& m_stretch;
};
