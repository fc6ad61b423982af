/*
 * Keeps one geographic position as signed numbers, north and east positive, and converts it to and
 * from config tags, degree-and-minute parts, display text and shifts in metres. Changes are stored
 * first and then announced through Notify, so a listener reads the new values. The last two
 * functions touch no member and only move a WorldCoordinate through a stream.
 */
#include "geo/GlobalCoordinates.h"

#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "vertices/GroundStreamIO.h"

#include <cmath>
#include <cstdio>

uint32_t GlobalCoordinates::Connect(Listener listener)
{
    // Tokens count up instead of being list positions, so one stays good when an earlier listener
    // is erased.
    const uint32_t token = m_nextToken++;
    m_listeners.push_back(Connection{token, std::move(listener)});
    return token;
}

void GlobalCoordinates::Disconnect(uint32_t token)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->token == token) {
            m_listeners.erase(it);
            return;
        }
    }
}

void GlobalCoordinates::Notify()
{
    // A copy: a listener may connect or disconnect while it is told.
    const std::vector<Connection> listeners = m_listeners;
    // A listener disconnected during this round is still called from the copy; one connected
    // during it waits for the next change.
    for (const Connection& c : listeners) {
        if (c.listener)
            c.listener(kChangedMessage, *this);
    }
}

void GlobalCoordinates::Assign(const GlobalCoordinates& other)
{
    m_latitude = other.m_latitude;
    m_longitude = other.m_longitude;
    m_altitude = other.m_altitude;
    Notify();
}

void GlobalCoordinates::Reset()
{
    m_latitude = 0.0;
    m_longitude = 0.0;
    m_altitude = 0.0f;
    Notify();
}

void GlobalCoordinates::Load(const TagContainer& config)
{
    // Clears values whose tags are missing or too short. It also tells the listeners, so a load
    // announces twice: first zeros, then the loaded values.
    Reset();
    auto read = [&](const char* tag, double& value) {
        std::vector<float> a;
        if (!config.GetFloatArray(Zel::PString(tag), a) || a.size() < 2)
            return;
        // [33, 30, -1] gives 33 + 30 / 60 = 33.5, then -33.5. The sign has its own element because
        // 0 degrees could not carry it.
        value = double(a[0]) + double(a[1]) / 60.0;
        if (a.size() >= 3 && a[2] < 0.0f)
            value = -value;
    };
    read("latitude", m_latitude);
    read("longitude", m_longitude);
    m_altitude = config.GetFloat(Zel::PString("altitude"), 0.0f);
    Notify();
}

TagContainer GlobalCoordinates::Save() const
{
    TagContainer config = TagContainer::MakeNew();
    // The inverse of the reading in Load: -33.5 becomes [33, 30, -1], and 0 takes the sign 1.
    auto split = [](double v, float out[3]) {
        const double a = std::fabs(v);
        const double d = std::floor(a);
        out[0] = float(d);
        out[1] = float((a - d) * 60.0);
        out[2] = v >= 0.0 ? 1.0f : -1.0f;
    };
    float lat[3];
    float lon[3];
    split(m_latitude, lat);
    split(m_longitude, lon);
    config.SetFloatArray(Zel::PString("latitude"), lat, 3);
    config.SetFloatArray(Zel::PString("longitude"), lon, 3);
    config.SetFloat(Zel::PString("altitude"), m_altitude);
    return config;
}

void GlobalCoordinates::GetLatitude(int& degrees, float& minutes, bool& north) const
{
    const double a = std::fabs(m_latitude);
    north = m_latitude >= 0.0;
    degrees = int(a);
    minutes = float((a - std::floor(a)) * 60.0);
}

void GlobalCoordinates::GetLongitude(int& degrees, float& minutes, bool& east) const
{
    const double a = std::fabs(m_longitude);
    east = m_longitude > 0.0;
    degrees = int(a);
    minutes = float((a - std::floor(a)) * 60.0);
}

void GlobalCoordinates::SetLatitude(int degrees, float minutes, bool north)
{
    // The parts are magnitudes and the flag gives the sign: 33, 30 and false store -33.5.
    const double v = double(degrees) + double(minutes) / 60.0;
    m_latitude = north ? v : -v;
    Notify();
}

void GlobalCoordinates::SetLongitude(int degrees, float minutes, bool east)
{
    const double v = double(degrees) + double(minutes) / 60.0;
    m_longitude = east ? v : -v;
    Notify();
}

void GlobalCoordinates::Offset(const float delta[3], double referenceLatitude)
{
    m_latitude -= double(delta[0]) / 111317.10278987885;
    // The cosine narrows a degree of longitude away from the equator. The other factors multiply
    // to the 111317.1 metres used for latitude, so at reference latitude 60 about 55659 metres
    // make one degree.
    const double perDegree =
        std::cos(referenceLatitude * 0.017453293005625408) * 12756.0 * 3.1415927410125732 * 2.7777777777777777;
    m_longitude += double(delta[1]) / perDegree;
    // One turn is enough for a step under 360 degrees: 180.5 becomes -179.5, and -180 becomes 180.
    if (m_longitude > 180.0)
        m_longitude -= 360.0;
    else if (m_longitude <= -180.0)
        m_longitude += 360.0;
    m_altitude = m_altitude + delta[2];
    Notify();
}

Zel::PString GlobalCoordinates::ToText() const
{
    const Zel::PString deg = InterfaceTextDB::GetString("$origin_deg", true);
    const Zel::PString lat = InterfaceTextDB::GetString(m_latitude >= 0.0 ? "$origin_north" : "$origin_south", true);
    const Zel::PString lon = InterfaceTextDB::GetString(m_longitude > 0.0 ? "$origin_east" : "$origin_west", true);
    auto split = [](double v, int& degrees, float& minutes) {
        const double a = std::fabs(v);
        degrees = int(a);
        // Cut down to thousandths, since %.3f would round 59.9996 up to 60.000; this way it prints
        // 59.999.
        minutes = std::floor(float((a - std::floor(a)) * 60.0) * 1000.0f) / 1000.0f;
    };
    int latD = 0;
    int lonD = 0;
    float latM = 0.0f;
    float lonM = 0.0f;
    split(m_latitude, latD, latM);
    split(m_longitude, lonD, lonM);
    char text[256];
    std::snprintf(text, sizeof text, "%s %d%s %.3f' %s %d%s %.3f'", lat.TextOrEmpty(), latD, deg.TextOrEmpty(),
                  double(latM), lon.TextOrEmpty(), lonD, deg.TextOrEmpty(), double(lonM));
    return Zel::PString(text);
}

void GlobalCoordinates::ReadWorldCoordinate(CXStream& stream, WorldCoordinate& position)
{
    position.cellX = GroundIO::ReadI16(stream);
    position.cellY = GroundIO::ReadI16(stream);
    position.x = GroundIO::ReadF32(stream);
    position.y = GroundIO::ReadF32(stream);
    position.z = GroundIO::ReadF32(stream);
    // The values are taken as stored, so the flag leaves any normalising to a later
    // NormaliseIfNeeded.
    position.normalised = false;
}

void GlobalCoordinates::WriteWorldCoordinate(CXStream& stream, WorldCoordinate& position)
{
    // Changes the caller's position in place, hence the non-const reference. The field order below
    // must match ReadWorldCoordinate.
    position.NormaliseIfNeeded();
    GroundIO::WriteI16(stream, position.cellX);
    GroundIO::WriteI16(stream, position.cellY);
    GroundIO::WriteF32(stream, position.x);
    GroundIO::WriteF32(stream, position.y);
    GroundIO::WriteF32(stream, position.z);
}
