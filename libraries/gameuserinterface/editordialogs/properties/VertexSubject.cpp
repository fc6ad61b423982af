/*
 * Connects a track vertex to the property script that edits its banking. The constructor copies
 * the vertex's degree and limit into the library, and SetSuperelevation writes chosen values to
 * the vertex and has its linked stretches rebuilt. The property calls go to the library and give
 * false or null when it is absent or is no property object.
 */
#include "properties/VertexSubject.h"

#include "properties/ScriptPageScript.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

VertexSubject::VertexSubject(TrackVertex& vertex, WorldCel* cel, std::unique_ptr<PropertyScriptCalls> library)
    : m_vertex(vertex), m_cel(cel), m_library(std::move(library))
{
    if (!m_library)
        return;
    TagContainer properties = TagContainer::MakeNew();
    properties.SetFloat(Zel::PString("superelevation-degree"), m_vertex.GetSuperelevationDegree());
    properties.SetFloat(Zel::PString("superelevation-limit"), m_vertex.GetSuperelevationLimit());
    m_library->SetProperties(properties);
}

VertexSubject::~VertexSubject() = default;

bool VertexSubject::IsPropertyObject() const
{
    return m_library && m_library->IsPropertyObject();
}

bool VertexSubject::GetProperties(TagContainer& properties)
{
    return IsPropertyObject() && m_library->GetProperties(properties);
}

bool VertexSubject::SetProperties(const TagContainer& properties)
{
    return IsPropertyObject() && m_library->SetProperties(properties);
}

void VertexSubject::SetSuperelevation(float degree, float limit)
{
    m_vertex.SetSuperelevation(degree, limit);
    // Without a cell the vertex still takes the new values; only the rebuild of its stretches is
    // skipped.
    if (!m_cel)
        return;
    // The stretches that end here take the new banking when built again.
    for (int n = 0; n < m_vertex.CountLinks(); ++n)
        if (TrackStretch* stretch = m_vertex.GetLink(n) >= 0 ? m_cel->GetTrackStretch(uint32_t(m_vertex.GetLink(n))) : nullptr)
        {
            // A negative link counts as null before the lookup, because the cast to uint32_t would
            // turn -1 into 4294967295.
            stretch->InvalidateGeometry();
            stretch->QueueForRebuild();
        }
}

std::unique_ptr<PropertyObjectScript> VertexSubject::MakePageScript(IBrowser& page)
{
    if (!IsPropertyObject())
        return nullptr;
    return std::make_unique<ScriptPageScript>(*m_library, page);
}
