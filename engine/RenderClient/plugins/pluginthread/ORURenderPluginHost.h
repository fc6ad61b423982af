#pragma once

#include "ORUInterface.h"

#include "kuid/KUID.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

// What the owners of a render plug-in (its script library and mesh loader)
// ask of the plug-in's thread: posted work and never-blocking questions.
// The plug-in thread implements it; tests of the owners record it.
class ORURenderPluginHost
{
public:
    // The key of a plug-in mesh: the asset holding the mesh file and the
    // mesh's name (or its decimal index, for precache loads).
    struct MeshDescriptor
    {
        KUID kuid;
        Zel::PString name;
        bool operator<(const MeshDescriptor& other) const;
        bool operator==(const MeshDescriptor& other) const;
    };

    virtual ~ORURenderPluginHost() = default;
    virtual bool IsOffline() const = 0;
    virtual bool IsMeshReady(const MeshDescriptor& mesh, bool synchronous) = 0;
    virtual void MarkMeshFailed(const MeshDescriptor& mesh) = 0;
    virtual bool QueueLoadAssetMesh(const MeshDescriptor& mesh, const CXString& folder, ORUHandle buffer) = 0;
    virtual bool QueueUnloadAssetMesh(const MeshDescriptor& mesh) = 0;
    virtual bool QueueCreateMeshInstance(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX, int16_t cellY,
                                         float x, float y, float z, float angle, float value) = 0;
    virtual bool QueueSetMeshInstancePosition(const MeshDescriptor& mesh, uint32_t instance, int16_t cellX,
                                              int16_t cellY, float x, float y, float z, float angle, float value) = 0;
    virtual bool QueueDestroyMeshInstance(const MeshDescriptor& mesh, uint32_t instance) = 0;
    virtual bool QueueSetWindData(float x, float y, float z, float strength) = 0;
    virtual bool QueueCallLibraryFunction(const std::string& name, const std::vector<std::string>& arguments) = 0;
};
