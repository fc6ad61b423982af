#pragma once

#include <cstdint>
#include <string>

class GlobalCoordinates;

// What the origin dialog edits: the world's geographic origin, the route's
// region (for a reset) and the editor's bookkeeping after a change.
class OriginServices
{
public:
    virtual ~OriginServices() = default;
    virtual GlobalCoordinates& GetWorldOrigin() = 0;
    // Null when the route has no region.
    virtual const GlobalCoordinates* GetRegionOrigin() const = 0;
    virtual void SetWorldAltitude(float metres) = 0;
    // The environment effects recompute; the undo history notes a changed route.
    virtual void OnOriginApplied() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// Edits the route's geographic origin: latitude and longitude as degrees,
// minutes and hemisphere, and the altitude, in copies of its own; only
// confirm ("VW_L") writes them to the world.
class DlgOrigin
{
public:
    struct Fields
    {
        int latitudeDegrees = 0;
        float latitudeMinutes = 0.0f;
        bool north = true;
        int longitudeDegrees = 0;
        float longitudeMinutes = 0.0f;
        bool east = true;
        float altitude = 0.0f;
    };

    explicit DlgOrigin(OriginServices& services);

    void OnChildEvent(const std::string& id, int32_t code);
    // The numeric edit boxes write their fields as the user types.
    Fields& Edit() { return m_fields; }
    void ResetFromRegion();

    const Fields& GetFields() const { return m_fields; }
    // The selected hemisphere radio buttons.
    const char* GetLatitudeRadio() const { return m_fields.north ? "NRTH" : "SOTH"; }
    const char* GetLongitudeRadio() const { return m_fields.east ? "EAST" : "WEST"; }
    const std::string& GetTitle() const { return m_title; }
    bool IsClosed() const { return m_closed; }

private:
    void ReadFrom(const GlobalCoordinates& origin, float altitude);
    void Apply();

    OriginServices& m_services;
    Fields m_fields;
    std::string m_title;
    bool m_closed = false;
};
