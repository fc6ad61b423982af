#pragma once

#include "library/GSFunction.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GSRuntime {

class GSContext;
class GSLibrary;
class GSObject;
struct GSScriptInstance;
struct GSFunctionImport;
struct GSImageReader;

// A loaded script class: its functions (the initialiser last), method table
// and instance layout, read from one class section of a library.
class GSClass
{
public:
    struct Parent
    {
        uint32_t classRef;
        uint32_t areaOffset; // member slot at which the ancestor's area begins
        uint32_t direct;
        GSClass* cls; // resolved at link
    };
    struct Member
    {
        uint32_t name;
        uint32_t type;
        int32_t classRef;
        uint32_t isPublic;
        uint32_t slot;
    };
    struct MethodRow
    {
        GSFunctionImport* import; // resolved at link
        uint32_t importIndex;
        int32_t selfAdjust; // member slot of the area whose class defines the function
    };
    struct InitEntry
    {
        uint32_t kind;
        uint32_t slot;
        int32_t value;
    };

    GSClass(GSLibrary* library, uint32_t index) : library(library), index(index) {}
    virtual ~GSClass() = default;
    GSClass(const GSClass&) = delete;
    GSClass& operator=(const GSClass&) = delete;

    // One class section at the reader's cursor; 0, or -1 for a malformed or
    // out-of-range section (the reason goes to the script log).
    int32_t Read(GSImageReader& reader, uint32_t sectionEnd);
    // Binds natives, inherited links and method rows; checks that every area
    // fits the instance. False when a native is missing (not for "Servlet") or
    // the layout does not fit.
    bool Link();

    int32_t FindFunction(const char* signature) const;
    // Matches from the first "::" on, so overrides match whatever their class.
    int32_t FindFunctionByMethodName(const char* signature) const;
    int32_t FindParentIndex(const GSClass* cls) const;
    bool FindInheritedFunction(const char* signature, GSFunction** function, int32_t* areaOffset) const;
    GSClass* FindFunctionInHierarchy(const char* signature, int32_t* areaOffset, int32_t* methodIndex,
                                     int32_t* functionIndex);
    bool IsA(const char* name) const;
    // cls itself or one of its ancestors.
    bool DerivesFrom(const GSClass* cls) const;

    static bool CreateInstance(GSClass* cls, GSObject* object, GSContext* context);
    bool FreeInstance(GSScriptInstance* header);
    bool ReleaseMembers(GSScriptInstance* header);

    // The member slots an instance's stores may not touch: every area's
    // reference word and method-row word.
    bool IsReservedSlot(uint32_t slot) const { return slot < reserved.size() && reserved[slot]; }
    // The member slots that hold counted references: this class's and every
    // ancestor's in its area (known once the ancestors are linked).
    bool IsReferenceSlot(uint32_t slot) const { return slot < referenceSlot.size() && referenceSlot[slot]; }
    GSFunction* Initialiser() { return functions.empty() ? nullptr : &functions.back(); }

    GSLibrary* library;
    uint32_t index; // position in the library's class list
    const char* name = "";
    uint32_t flags = 0;
    std::vector<Parent> parents;
    std::vector<GSFunction> functions;
    std::vector<Member> members;
    std::vector<MethodRow> methods;
    uint32_t memberSlotCount = 0;
    std::vector<InitEntry> inits;
    std::vector<uint32_t> referenceMembers;
    std::vector<uint8_t> reserved;
    std::vector<uint8_t> referenceSlot;
    bool isGameObjectClass = false; // is or derives from "GameObject"

private:
    bool ReadFunction(GSImageReader& reader, uint32_t end, GSFunction& function);
    bool Verify();
    bool Shape(GSFunction& function) const;
};

} // namespace GSRuntime

namespace GSRuntime {

// Calls a script method by its signature on an instance, virtually (an
// override in the instance's class runs). For a function with a return type
// the first variadic argument is the address that receives the result (bool:
// one byte, int and float: 32 bits, anything else the 64-bit slot, whose
// reference count the caller then owns). The parameters follow, typed by the
// signature: double for float, int for int and bool, a 64-bit reference
// otherwise (the call takes over one count of each). A thread function starts
// on a new thread of the game object. False when anything fails.
bool GSCallScriptFunction(GSClass* cls, GSScriptInstance* header, GSContext* context, const char* signature, ...);

} // namespace GSRuntime
