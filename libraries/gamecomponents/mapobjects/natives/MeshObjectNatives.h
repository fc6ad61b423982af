#pragma once

#include <cstddef>
#include <cstdint>

namespace GSRuntime {
class GSObjectReference;
}
class MeshObject;
class ResourceHandle;
class SpecReference;

// The natives of the script class "MeshObject", registered once with the
// script machine by their signature texts. Each runs on the mesh object bound
// to the script object it is called on, else on the mesh object whose own
// script part (MeshObjectScript) it is, else on a placed object's
// (MapKindBase) script mesh object, embedded or lent; a placed object
// without one answers as an object without a spec and keeps each change for
// the mesh object it gets next, any other script object fails as a native
// call, and a mesh object that goes lets go of its bindings. Meshes
// and effects are named by their first argument: a null or empty name is the
// script's error ("null string at parameter %d", "empty string at parameter
// %d"), except for HasMesh, which reads them as the empty name. An FX
// attachment's child handed to a script (SetFXAttachment, GetFXAttachment)
// is its own script object, its script started first; null when it runs
// none.
//
// Lock: the table of bindings has a mutex of its own, held for a lookup or a
// change only.
class MeshObjectNatives
{
public:
    static constexpr size_t kNativeCount = 24;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void Bind(GSRuntime::GSObjectReference* object, MeshObject* target);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const MeshObject* target);
    static MeshObject* Of(GSRuntime::GSObjectReference* object);
    static GSRuntime::GSObjectReference* ObjectOf(const MeshObject* target);
    // The texture of entry index of a texture-group spec (an empty handle for
    // no spec or a missing entry); false, the script's error raised, for a
    // spec of another kind.
    static bool TextureGroupTexture(const SpecReference& spec, int32_t index, ResourceHandle& out);
};
