/*
 * Keeps a working copy of the world's origin in m_fields, which edits and the region reset change
 * until VW_L writes it back. Control events come through OnChildEvent, and either VW_L or VW_R
 * ends the dialog, after which events are ignored.
 */
#include "origin/DlgOrigin.h"

#include "geo/GlobalCoordinates.h"

DlgOrigin::DlgOrigin(OriginServices& services) : m_services(services)
{
    GlobalCoordinates& origin = services.GetWorldOrigin();
    ReadFrom(origin, origin.Altitude());
    m_title = services.Localise("$origin_title");
}

void DlgOrigin::ReadFrom(const GlobalCoordinates& origin, float altitude)
{
    origin.GetLatitude(m_fields.latitudeDegrees, m_fields.latitudeMinutes, m_fields.north);
    origin.GetLongitude(m_fields.longitudeDegrees, m_fields.longitudeMinutes, m_fields.east);
    m_fields.altitude = altitude;
}

void DlgOrigin::ResetFromRegion()
{
    // Without a region the fields return to their defaults: 0 degrees north and east, altitude 0.
    if (const GlobalCoordinates* region = m_services.GetRegionOrigin())
        ReadFrom(*region, region->Altitude());
    else
        m_fields = Fields{};
}

void DlgOrigin::Apply()
{
    // The angles go in before OnOriginApplied, because WorldOriginServices takes the season from
    // the origin's latitude there.
    GlobalCoordinates& origin = m_services.GetWorldOrigin();
    origin.SetLatitude(m_fields.latitudeDegrees, m_fields.latitudeMinutes, m_fields.north);
    origin.SetLongitude(m_fields.longitudeDegrees, m_fields.longitudeMinutes, m_fields.east);
    m_services.SetWorldAltitude(m_fields.altitude);
    m_services.OnOriginApplied();
}

void DlgOrigin::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    // Minutes on top of 180 degrees would pass the limit, so 180 with 30 minutes becomes 180 with
    // 0.
    if (code == 108 && id == "LNGD")
    {
        // 180 degrees is the largest longitude.
        if (m_fields.longitudeDegrees > 179)
            m_fields.longitudeMinutes = 0.0f;
        return;
    }
    if (code != 1 && code != 2)
        return;
    if (id == "NRTH")
        m_fields.north = true;
    else if (id == "SOTH")
        m_fields.north = false;
    else if (id == "EAST")
        m_fields.east = true;
    else if (id == "WEST")
        m_fields.east = false;
    else if (id == "RSET")
        ResetFromRegion();
    else if (id == "VW_L" || id == "VW_R")
    {
        if (id == "VW_L")
            Apply();
        // Set before CloseWindow so that an event raised during closing is dropped.
        m_closed = true;
        m_services.CloseWindow();
    }
}
