#pragma once

#include "properties/DlgProperties.h"
#include "properties/PropertyScriptCalls.h"

#include "kuid/KUID.h"

#include <memory>

class TrackVertex;
class WorldCel;

// A track vertex of a real track cell as the properties dialog's subject: no
// name of its own (the name box starts empty and a typed name is not kept)
// and no layer. Its property page is the vertex properties library's
// (kVertexLibrary): the library is handed the vertex's superelevation as
// its properties when the subject is made, and the values the accepted
// dialog reads back from it go to the vertex, whose linked stretches are
// built again. Without the library the page is disabled and the vertex
// keeps its values.
//
// World thread only; the vertex, the cell and the library outlive it.
class VertexSubject : public PropertiesSubject
{
public:
    static constexpr KUID kVertexLibrary{30501, 1982845, 0};

    // library null: the library is missing or its script failed.
    VertexSubject(TrackVertex& vertex, WorldCel* cel, std::unique_ptr<PropertyScriptCalls> library);
    ~VertexSubject() override;

    Kind GetKind() const override { return kVertex; }
    bool IsPropertyObject() const override;
    bool GetProperties(TagContainer& properties) override;
    bool SetProperties(const TagContainer& properties) override;
    std::string GetName() const override { return std::string(); }
    void Rename(const std::string&) override {}
    void SetSuperelevation(float degree, float limit) override;
    std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page) override;

private:
    TrackVertex& m_vertex;
    WorldCel* m_cel;
    std::unique_ptr<PropertyScriptCalls> m_library;
};
