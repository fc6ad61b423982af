/*
 * Connects script calls on a placed map object to C++ functions that read or change that object.
 * Registration walks a table of signature and function pairs once and hands the script machine one
 * wrapper per row. When a script calls, the wrapper casts the calling object to the map-object
 * base and runs the row's function, which takes arguments from the script stack and pushes its
 * result there. Position writes meet in one placing routine. The only state shared between calls
 * here is two atomics: the registered count and an optional coordinate class.
 */
#include "MapObjectNatives.h"

#include "MapObject.h"

#include "args/GSNativeArgs.h"
#include "context/HolvarScriptContext.h"
#include "coordinates/WorldCoordinate.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "products/ProductQueue.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "values/GSArray.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"

#include <atomic>
#include <bit>
#include <iterator>
#include <mutex>

namespace MapObjectNativesLocal
{

using GSRuntime::GSStack;

// Stays 0 until the whole table has been added, then holds the table's size, so a reader does not
// see a partial count.
std::atomic<size_t> g_registered{0};
// Null means no class was set, and CoordinateClass then falls back to the start-up's. Only the
// pointer is kept, so the class must outlive its use here.
std::atomic<GSRuntime::GSClass*> g_coordinateClass{nullptr};

// A script slot is 64 bits wide and a float uses the low 32 as a raw bit pattern, the upper half
// being zero: 1.0f is stored as 0x3F800000. A numeric cast would store 1 instead.
uint64_t FloatSlot(float value) { return std::bit_cast<uint32_t>(value); }
float SlotFloat(uint64_t slot) { return std::bit_cast<float>(uint32_t(slot)); }

// A native of the class run on the placed object itself.
class Native final : public GSRuntime::GSNativeFunction
{
public:
    using Function = void (*)(MapKindBase&, GSStack*);
    Native(const char* signature, Function function) : GSNativeFunction("MapObject", signature), m_function(function) {}
    bool Call(GSRuntime::GSObjectReference* self, GSStack* stack) override
    {
        // The false return means only that the caller is not a map object. Bad arguments are
        // handled inside the function, and the call still returns true.
        auto* object = dynamic_cast<MapKindBase*>(self);
        if (!object)
            return false;
        if (m_function)
            m_function(*object, stack);
        return true;
    }

private:
    Function m_function;
};

GSRuntime::GSClass* CoordinateClass()
{
    // Loaded once into a local, so the pointer tested is the pointer returned even if another
    // thread sets the class in between.
    GSRuntime::GSClass* cls = g_coordinateClass.load();
    return cls ? cls : GSWorldCoordinateClass();
}

// A script WorldCoordinate: cellX, cellY (int), x, y, z (float), in that order.
bool ReadCoordinate(GSStack* s, int i, WorldCoordinate& out)
{
    // Script parameters count from 1. A null argument has slot 0 and ends in the same raised error
    // as an object with the wrong number of members, with the output left untouched.
    const uint64_t slot = GSRuntime::GSNativeArg(s, i);
    GSRuntime::GSScriptInstance* header = slot ? GSRuntime::GSHeaderOf(slot) : nullptr;
    GSRuntime::GSClass* cls = header ? header->scriptClass : nullptr;
    if (!cls || cls->members.size() != 5) {
        GSNativeArgs::Raise("incorrect parameter type at parameter %d", i);
        return false;
    }
    const uint64_t* m = header->Members();
    // Members are found by declaration order through each one's slot number, not by name, so
    // reordering them in the script class would mix up the fields. Cells keep their low 16 bits:
    // -3 stays -3, but 40000 becomes -25536.
    out = WorldCoordinate(int16_t(int32_t(m[cls->members[0].slot])), int16_t(int32_t(m[cls->members[1].slot])),
                          SlotFloat(m[cls->members[2].slot]), SlotFloat(m[cls->members[3].slot]),
                          SlotFloat(m[cls->members[4].slot]), false);
    return true;
}

void PushCoordinate(MapKindBase& o, GSStack* s, const WorldCoordinate& at)
{
    GSRuntime::GSClass* cls = CoordinateClass();
    if (!cls || cls->members.size() != 5) {
        // A null object is still pushed on failure, so the script's call has a result to take.
        s->PushNativeObject(nullptr, nullptr);
        return;
    }
    auto* object = new GSRuntime::GSObject();
    // The class must be set before the members are written, because the slots are reached through
    // the object's header. The object is still owned here if this fails, hence the delete.
    if (!object->SetScriptClass(cls, GSRuntime::GSNativeSelfContext(&o))) {
        delete object;
        s->PushNativeObject(nullptr, nullptr);
        return;
    }
    uint64_t* m = object->Header()->Members();
    // Widening through int64_t keeps the sign, so cell -3 reads back as -3 in ReadCoordinate.
    m[cls->members[0].slot] = uint64_t(int64_t(at.cellX));
    m[cls->members[1].slot] = uint64_t(int64_t(at.cellY));
    m[cls->members[2].slot] = FloatSlot(at.x);
    m[cls->members[3].slot] = FloatSlot(at.y);
    m[cls->members[4].slot] = FloatSlot(at.z);
    s->PushNewNativeObject(object, cls);
}

// The object's kind places it again (a full object stands on the ground
// under it at its height offset); the base only moves its meshes.
void PlaceAgain(MapKindBase& o)
{
    o.OnTransformChanged();
    o.PlaceFromOwnPosition();
}

// The requested height kept as an offset above where the placement puts the
// object, so that it stays there when the ground under it changes; an object
// that may not move keeps its place, a full object's place snaps to its
// spec's grid.
void PlaceAt(MapKindBase& o, WorldCoordinate target)
{
    target.NormaliseIfNeeded();
    // Cleared first so that a move below lands at the height the placement itself gives, without
    // the previous offset mixed in.
    o.StoreHeightOffset(0.0f);
    if (auto* full = dynamic_cast<MapObject*>(&o)) {
        // Snapped to the grid its spec asks for.
        full->SetPosition(target);
    } else if (o.HasFlagBit(MapKindBase::kBitPositionEditable)) {
        o.StorePosition(target);
        PlaceAgain(o);
    }
    // Measured after the move, since the placement may change the height. With a target z of 12
    // and a placed z of 10, the offset becomes 2, and the second placing applies it.
    o.StoreHeightOffset(target.z - o.GetPosition().z);
    PlaceAgain(o);
}

// Reads no arguments and pushes no result, for the float getters as well as the setters.
void Nothing(MapKindBase&, GSStack*) {}

GSRuntime::GSObjectReference* QueueObject(MapKindBase& o, size_t index)
{
    // The queue's script object is requested in the context of the map object that owns the queue.
    // Null covers both a missing queue and one without a script object.
    ProductQueue* queue = o.GetQueue(index);
    return queue ? queue->GetScriptObject(GSRuntime::GSNativeSelfContext(&o)) : nullptr;
}

// The first queue of the name; no result for an unknown name or a queue
// that scripts cannot see.
void GetQueue(MapKindBase& o, GSStack* s)
{
    const char* name = GSRuntime::GSNativeArgText(s, 1);
    // A missing name is treated like an unknown one: the index is -1 and nothing is pushed.
    const int32_t index = name ? o.FindQueue(name) : -1;
    if (GSRuntime::GSObjectReference* queue = index >= 0 ? QueueObject(o, size_t(index)) : nullptr)
        s->PushNativeObject(queue, nullptr);
}

// Every queue scripts can see, in the spec's order.
void GetQueues(MapKindBase& o, GSStack* s)
{
    auto* array = new GSRuntime::GSArray(GSRuntime::GSNativeSelfContext(&o), true);
    // Counts separately from the queue index so that hidden queues leave no holes: if queue 1 of 0
    // to 2 is hidden, queues 0 and 2 land at array places 0 and 1.
    int64_t n = 0;
    for (size_t i = 0; i < o.CountQueues(); ++i)
        if (GSRuntime::GSObjectReference* queue = QueueObject(o, i))
            array->SetReference(n++, queue->GetInstance(nullptr), true, nullptr);
    s->PushNewArray(array);
}

// Each signature must agree with its function, both in the argument positions read and in the type
// pushed, as the compiler checks neither. The lambdas must stay without captures to convert to the
// plain function pointer.
const struct
{
    const char* signature;
    Native::Function function;
} kNatives[] = {
    {"$ProductQueue@MapObject::GetQueue(string)", &GetQueue},
    {"$ProductQueue[]@MapObject::GetQueues()", &GetQueues},
    {"$string@MapObject::GetLocalisedName()",
     [](MapKindBase& o, GSStack* s) { s->PushString(GSRuntime::GSNativeSelfContext(&o), o.GetDisplayName().c_str()); }},
    {"$void@MapObject::PlaySoundScriptEvent(string)",
     [](MapKindBase& o, GSStack* s) {
         if (const char* name = GSRuntime::GSNativeArgText(s, 1))
             o.PlaySoundScriptEvent(Zel::PString(name));
     }},
    {"$void@MapObject::StopSoundScriptEvent(string)",
     [](MapKindBase& o, GSStack* s) {
         if (const char* name = GSRuntime::GSNativeArgText(s, 1))
             o.StopSoundScriptEvent(Zel::PString(name));
     }},
    {"$float@MapObject::GetPFXEmitterRate(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterRate(int,int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterVelocity(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterVelocity(int,int,float)", &Nothing},
    {"$void@MapObject::SetPFXEmitterStartColor(int,int,float,float,float,float)", &Nothing},
    {"$void@MapObject::SetPFXEmitterEndColor(int,int,float,float,float,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterLifetime(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterLifetime(int,int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterMinSize(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterMinSize(int,int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterMaxSize(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterMaxSize(int,int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterMinRate(int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterMinRate(int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterMaxRate(int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterMaxRate(int,float)", &Nothing},
    {"$void@MapObject::SetPFXEmitterConeSize(int,float,float,float)", &Nothing},
    {"$void@MapObject::SetPFXEmitterTexture(int,KUID)", &Nothing},
    {"$void@MapObject::SetPFXEmitterEmitParticles(int,int,float)", &Nothing},
    {"$float@MapObject::GetPFXEmitterPhysicsDelay(int,int)", &Nothing},
    {"$void@MapObject::SetPFXEmitterPhysicsDelay(int,int,float)", &Nothing},
    {"$void@MapObject::SetMapObjectPosition(WorldCoordinate)",
     [](MapKindBase& o, GSStack* s) {
         WorldCoordinate target;
         if (ReadCoordinate(s, 1, target))
             PlaceAt(o, target);
     }},
    {"$WorldCoordinate@MapObject::GetMapObjectPosition()",
     [](MapKindBase& o, GSStack* s) {
         // Works on a copy, so normalising it for the script leaves the object's stored position
         // as it is.
         WorldCoordinate at = o.GetPosition();
         at.NormaliseIfNeeded();
         PushCoordinate(o, s, at);
     }},
    {"$void@MapObject::AdjustMapObjectPosition(float,float,float)",
     [](MapKindBase& o, GSStack* s) {
         const Zel::Vector3 d{GSRuntime::GSNativeArgFloat(s, 1), GSRuntime::GSNativeArgFloat(s, 2),
                              GSRuntime::GSNativeArgFloat(s, 3)};
         // The shift is given along the object's own axes and is turned into world axes before it
         // is added.
         const Zel::Vector3 v = o.GetOrientation().RotateVector(d);
         WorldCoordinate target = o.GetPosition();
         target.TranslateXYZ(v.x, v.y, v.z);
         // The current height already includes any offset. An object placed at 10 with offset 2
         // stands at 12, so raising it by 1 asks for 13 and stores offset 3.
         PlaceAt(o, target);
     }},
    {"$void@MapObject::SetMapObjectOrientation(Orientation)",
     [](MapKindBase& o, GSStack* s) {
         Zel::Quaternion q;
         if (!GSNativeArgs(s).GetOrientation(1, q, false))
             return;
         // Only the z and y angles are kept, passed in that order, and the x angle is dropped. An
         // unreadable argument has returned before this, leaving the object unturned.
         const Zel::Vector3 angles = q.ToEuler();
         o.StoreAngles(angles.z, angles.y);
         PlaceAgain(o);
     }},
    {"$Orientation@MapObject::GetMapObjectOrientation()",
     [](MapKindBase& o, GSStack* s) {
         GSRuntime::GSObject* made =
             GSNewOrientation(dynamic_cast<HolvarScriptContext*>(GSRuntime::GSNativeSelfContext(&o)), o.GetOrientation());
         // The class goes along only with an object that was really made; otherwise both are null.
         s->PushNewNativeObject(made, made ? GSNativeArgs::GetOrientationClass() : nullptr);
     }},
    {"$DriverCharacter@MapObject::GetDriverCharacter()",
     [](MapKindBase& o, GSStack* s) {
         MapKindWorld* world = o.GetMapKindWorld();
         // An object that is in no world gives a null driver.
         s->PushNativeObject(world ? world->GetDriverScriptObject(o) : nullptr, nullptr);
     }},
};
// Adding or removing a row stops the build until the header's count is changed to match.
static_assert(std::size(kNatives) == MapObjectNatives::kNativeCount);

} // namespace MapObjectNativesLocal

void MapObjectNatives::RegisterNatives()
{
    static std::once_flag once;
    // Later calls do nothing, and threads calling at the same time wait for the first to finish,
    // so no signature is added twice from here.
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const auto& e : MapObjectNativesLocal::kNatives)
            m.AddNative(new MapObjectNativesLocal::Native(e.signature, e.function));
        MapObjectNativesLocal::g_registered.store(std::size(MapObjectNativesLocal::kNatives));
    });
}

size_t MapObjectNatives::CountRegistered() { return MapObjectNativesLocal::g_registered.load(); }

void MapObjectNatives::SetWorldCoordinateClass(GSRuntime::GSClass* cls)
{
    // Affects coordinates made from now on; passing null brings back the start-up's class.
    MapObjectNativesLocal::g_coordinateClass.store(cls);
}
