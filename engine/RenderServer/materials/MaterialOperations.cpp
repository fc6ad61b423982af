// The material operations of the server interface: each builds one record
// whose executor changes the material on the queue thread, where a proxy a
// draw still holds is changed through a copy; and the shared view block.
#include "interface/RenderInterfaceValues.h"
#include "interface/RenderParameters.h"
#include "manager/RenderServerManager.h"
#include "materials/RenderMaterial.h"
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"
#include "server/ServerTargetCall.h"

#include <cstring>
#include <string>
#include <vector>

namespace E2 {

void ServerInterfaceMain::PostManagerFunction(const float value[16])
{
    const ManagerUse held = UseManager();
    RenderServerManager* manager = held.Get();
    if (!manager || !value)
        return;
    // The sixteen floats are copied before queuing, because the lambda runs later and the caller's
    // array need only last for this call.
    Block4x4 block;
    std::memcpy(block.rows, value, sizeof block.rows);
    manager->RunOnQueueThread([manager, block] { manager->SetViewBlock(block); });
}

void ServerInterfaceMain::SetMaterialDescriptor(uint64_t material,
                                                const RenderIface::RenderMaterialDescriptor& descriptor)
{
    // The descriptor is captured by value: Build runs after this function has returned, when the
    // caller's reference may no longer be valid.
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__,
                                    [descriptor](RenderMaterial& m) { m.Build(descriptor); });
}

Zel::PString ServerInterfaceMain::EnsureMaterialProxy(uint64_t material, uint64_t source)
{
    RenderResource* from = GetServerObject(&source);
    // The cast gives null both for an id that finds nothing and for an object that is no material;
    // in either case nothing is queued.
    if (!dynamic_cast<RenderMaterial*>(from))
        return Zel::PString();
    // The source is looked up now and travels in the lambda as a hold; it is turned back into a
    // material only when the operation runs.
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__, [held = RenderResourceHold(from)](RenderMaterial& m) {
        m.EnsureProxy(HeldAs<RenderMaterial>(held));
    });
    return Zel::PString();
}

void ServerInterfaceMain::SetMaterialTexture(uint64_t material, const Zel::PString& slot, uint64_t texture)
{
    // The id is resolved here, while the operation is built, so what it names by the time the
    // operation runs makes no difference.
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__,
                                    [slot, held = RenderResourceHold(GetServerObject(&texture))](RenderMaterial& m) {
                                        m.SetTexture(slot.TextOrEmpty(), held.Get());
                                    });
}

void ServerInterfaceMain::SetMaterialParameter(uint64_t material, const Zel::PString& name,
                                               const MaterialParameter& value)
{
    // Types 0 and 1 carry their value in place; the others point at data of
    // a size their type and count give, copied now.
    const uint32_t size = ParameterPayloadSize(value);
    std::vector<uint8_t> data;
    // data stays empty in two cases, an in-place value and a null payload pointer; the lambda
    // tells them apart by asking for the payload size again.
    if (size > 0 && value.value) {
        data.resize(size);
        std::memcpy(data.data(), value.value, size);
    }
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__,
                                    [name, value, data = std::move(data)](RenderMaterial& m) {
                                        // The captured value still holds the caller's pointer. The
                                        // address of the copied bytes is taken here and not at
                                        // capture, since a copied lambda has a vector, and so an
                                        // address, of its own.
                                        MaterialParameter local = value;
                                        // Copied bytes replace the pointer, and a payload that was
                                        // never given becomes null. An in-place value must be left
                                        // alone, because value.value is then the value itself.
                                        if (!data.empty())
                                            local.value = data.data();
                                        else if (ParameterPayloadSize(value) > 0)
                                            local.value = nullptr;
                                        m.SetParameter(name.TextOrEmpty(), local);
                                    });
}

void ServerInterfaceMain::SetMaterialObject(uint64_t material, const Zel::PString& block, uint64_t buffer)
{
    // As with textures, the buffer's id is resolved at the call and the hold carries the object to
    // the queued operation.
    QueueTargetCall<RenderMaterial>(*this, material, __LINE__,
                                    [block, held = RenderResourceHold(GetServerObject(&buffer))](RenderMaterial& m) {
                                        m.SetObject(block.TextOrEmpty(), held.Get());
                                    });
}

} // namespace E2
