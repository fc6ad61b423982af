/*
 * Lets the properties dialog edit placed map objects and track stretches through one interface.
 * Names and layers go straight to the object or stretch, while the properties soup and the page go
 * to an optional script that counts only if it is a property object. The layer of the stretch
 * under an object is found by searching the track cell. A stretch keeps its script library only
 * when its spec has a track condition, and hands it the values in the constructor, before a page
 * can be made.
 */
#include "properties/MapObjectSubject.h"

#include "properties/ScriptPageScript.h"

#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "MapObject.h"
#include "objects/MapKindBase.h"
#include "trackside/MOTrackside.h"

MapObjectSubject::MapObjectSubject(MapKindBase& object, const WorldCel* cel, std::unique_ptr<PropertyScriptCalls> script)
    : m_object(object), m_cel(cel), m_script(std::move(script))
{
}

MapObjectSubject::~MapObjectSubject() = default;

bool MapObjectSubject::IsPropertyObject() const
{
    // Answers false for a null script too, so the methods that ask this first can use m_script
    // without another check.
    return m_script && m_script->IsPropertyObject();
}

bool MapObjectSubject::GetProperties(TagContainer& properties)
{
    return IsPropertyObject() && m_script->GetProperties(properties);
}

bool MapObjectSubject::SetProperties(const TagContainer& properties)
{
    // The script goes first: if it refuses the soup, the object's saved soup stays as it was.
    if (!IsPropertyObject() || !m_script->SetProperties(properties))
        return false;
    // The object saves the soup it carries: it follows what its script was given,
    // so a saved route keeps the page's values.
    if (auto* object = dynamic_cast<MapObject*>(&m_object)) {
        // The object is given a container of its own, filled from the caller's, which is const
        // here. An object that is no MapObject skips this and still answers true.
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(properties);
        object->SetProperties(copy);
    }
    return true;
}

std::unique_ptr<PropertyObjectScript> MapObjectSubject::MakePageScript(IBrowser& page)
{
    if (!IsPropertyObject())
        return nullptr;
    // The page script holds a reference to the script owned here, so it must be gone before this
    // subject is.
    return std::make_unique<ScriptPageScript>(*m_script, page);
}

std::string MapObjectSubject::GetName() const
{
    return m_object.GetName();
}

void MapObjectSubject::Rename(const std::string& name)
{
    // An object whose script name is its name takes the new one for both.
    m_object.SetName(name);
}

bool MapObjectSubject::HasScriptName() const
{
    // Full objects and those on the track keep a script name in their records.
    const bool named = dynamic_cast<const MapObject*>(&m_object) || dynamic_cast<const MOTrackside*>(&m_object);
    // Both names must match and not be empty: "Gate" with script name "Gate" answers true, "Gate"
    // with "gate1" false, and two empty names false.
    return named && !m_object.GetScriptName().empty() && m_object.GetScriptName() == m_object.GetName();
}

uint8_t MapObjectSubject::GetLayer() const
{
    return m_object.GetLayer();
}

uint8_t MapObjectSubject::GetBoundLayer() const
{
    return m_object.GetSecondaryLayer();
}

void MapObjectSubject::SetLayer(uint8_t id)
{
    m_object.SetLayer(id, 1);
}

void MapObjectSubject::SetBoundLayer(uint8_t id)
{
    m_object.SetSecondaryLayer(id);
}

// Walks the stretches in id order and stops at the first one that lists this object. The layer is
// written only on success, so callers may rely on it only after true.
bool MapObjectSubject::FindCarrierLayer(uint8_t& layer) const
{
    if (!m_cel)
        return false;
    const auto* self = dynamic_cast<const TrackObject*>(&m_object);
    if (!self)
        return false;
    for (uint32_t id = 0; id < m_cel->GetTrackStretchIdLimit(); ++id)
    {
        // Ids below the limit can have no stretch, so gaps are skipped.
        const TrackStretch* stretch = m_cel->GetTrackStretch(id);
        if (!stretch)
            continue;
        for (const TrackStretch::Attached& attached : stretch->GetAttached())
        {
            if (attached.object == self)
            {
                layer = stretch->GetLayer();
                return true;
            }
        }
    }
    return false;
}

// Only whether a carrier exists matters here; its layer is thrown away.
uint32_t MapObjectSubject::GetObjectFlags() const
{
    uint8_t layer = 0;
    return FindCarrierLayer(layer) ? kFlagAttachedToTrack : 0u;
}

// Both ends of the range count. With the range 2 to 5, a carrier on layer 5 answers true and gives
// 5, while one on layer 6 answers false and leaves the caller's layer untouched.
bool MapObjectSubject::IsAttachedStretchInLayers(uint8_t from, uint8_t to, uint8_t& layer) const
{
    uint8_t carrier = 0;
    if (!FindCarrierLayer(carrier) || carrier < from || carrier > to)
        return false;
    layer = carrier;
    return true;
}

StretchSubject::StretchSubject(TrackStretch& stretch, std::unique_ptr<PropertyScriptCalls> library)
    : m_stretch(stretch), m_hasCondition(SpecHasTrackCondition(stretch))
{
    // Without a condition the library is not kept, so IsPropertyObject stays false and the stretch
    // gets no page.
    if (!m_hasCondition || !library)
        return;
    m_library = std::move(library);
    TrackSpecMarks marks;
    // The answer needs no check: m_hasCondition is true only if this same lookup has just
    // succeeded.
    m_stretch.GetTrackSpecMarks(marks);
    TagContainer properties = TagContainer::MakeNew();
    properties.SetFloat(Zel::PString("track-condition"), m_stretch.GetTrackCondition());
    properties.SetFloat(Zel::PString("track-condition-default"), marks.defaultTrackCondition);
    m_library->SetProperties(properties);
}

StretchSubject::~StretchSubject() = default;

bool StretchSubject::SpecHasTrackCondition(const TrackStretch& stretch)
{
    TrackSpecMarks marks;
    // The marks are looked at only after the lookup has filled them.
    return stretch.GetTrackSpecMarks(marks) && marks.hasTrackCondition;
}

bool StretchSubject::IsPropertyObject() const
{
    return m_library && m_library->IsPropertyObject();
}

bool StretchSubject::GetProperties(TagContainer& properties)
{
    return IsPropertyObject() && m_library->GetProperties(properties);
}

bool StretchSubject::SetProperties(const TagContainer& properties)
{
    // Unlike a map object, the stretch stores nothing of the soup here; its condition changes only
    // through SetTrackCondition.
    return IsPropertyObject() && m_library->SetProperties(properties);
}

std::unique_ptr<PropertyObjectScript> StretchSubject::MakePageScript(IBrowser& page)
{
    if (!IsPropertyObject())
        return nullptr;
    return std::make_unique<ScriptPageScript>(*m_library, page);
}

void StretchSubject::SetTrackCondition(float condition)
{
    m_stretch.SetTrackCondition(condition);
}

std::string StretchSubject::GetName() const
{
    return m_stretch.GetName();
}

void StretchSubject::Rename(const std::string& name)
{
    m_stretch.SetName(name);
}

uint8_t StretchSubject::GetLayer() const
{
    return m_stretch.GetLayer();
}

uint8_t StretchSubject::GetBoundLayer() const
{
    return m_stretch.GetSecondLayer();
}

void StretchSubject::SetLayer(uint8_t id)
{
    m_stretch.MoveToLayer(id, nullptr);
}

void StretchSubject::SetBoundLayer(uint8_t id)
{
    m_stretch.SetSecondLayer(id);
}

// Looks for one carried map object whose layer lies between the two ends, both included. Attached
// objects that are not map objects are passed over, and an empty stretch answers false.
bool StretchSubject::HasAttachedObjectInLayers(uint8_t from, uint8_t to) const
{
    // Road cars come and go with the traffic: they stand in no layer of their own.
    for (const TrackStretch::Attached& attached : m_stretch.GetAttached())
        if (const auto* object = dynamic_cast<const MapKindBase*>(attached.object); object && !attached.object->IsRoadCar())
            if (object->GetLayer() >= from && object->GetLayer() <= to)
                return true;
    return false;
}
