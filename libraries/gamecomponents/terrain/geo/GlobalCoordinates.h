#pragma once

#include "containers/TagContainer.h"
#include "coordinates/WorldCoordinate.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <vector>

class CXStream;

// The geographic position of a route's origin (or a region's): latitude and
// longitude in degrees, altitude in metres. World metres turn into geographic
// offsets through Offset; every change is announced to the connected
// listeners as "global-coordinates-changed", on the calling thread. Used by
// the thread that owns its world or region; no locking.
class GlobalCoordinates
{
public:
    using Listener = std::function<void(const char* message, const GlobalCoordinates& source)>;
    static constexpr const char* kChangedMessage = "global-coordinates-changed";

    GlobalCoordinates() = default;
    // The values only; listeners stay with the original.
    GlobalCoordinates(const GlobalCoordinates& other)
        : m_latitude(other.m_latitude), m_longitude(other.m_longitude), m_altitude(other.m_altitude)
    {
    }
    GlobalCoordinates& operator=(const GlobalCoordinates&) = delete;

    // A token for Disconnect.
    uint32_t Connect(Listener listener);
    void Disconnect(uint32_t token);

    void Assign(const GlobalCoordinates& other);
    void Reset();
    // "latitude" and "longitude" as [degrees, minutes, sign], "altitude".
    void Load(const TagContainer& config);
    TagContainer Save() const;

    double Latitude() const { return m_latitude; }
    double Longitude() const { return m_longitude; }
    float Altitude() const { return m_altitude; }
    void GetLatitude(int& degrees, float& minutes, bool& north) const;
    void GetLongitude(int& degrees, float& minutes, bool& east) const;
    void SetLatitude(int degrees, float minutes, bool north);
    void SetLongitude(int degrees, float minutes, bool east);
    // delta in world metres (+x points south); the longitude wraps into (-180, 180].
    void Offset(const float delta[3], double referenceLatitude);
    // "S 33° 30.000' E 151° 15.000'", labels from the interface texts.
    Zel::PString ToText() const;

    // The 16-byte stream form of a world position.
    static void ReadWorldCoordinate(CXStream& stream, WorldCoordinate& position);
    static void WriteWorldCoordinate(CXStream& stream, WorldCoordinate& position);

private:
    void Notify();

    double m_latitude = 0.0;
    double m_longitude = 0.0;
    float m_altitude = 0.0f;
    struct Connection
    {
        uint32_t token;
        Listener listener;
    };
    std::vector<Connection> m_listeners;
    uint32_t m_nextToken = 1;
};
