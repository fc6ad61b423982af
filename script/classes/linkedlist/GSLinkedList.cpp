/*
 * Sorts and extends the script's own array of LinkedData elements in place. Both natives get the
 * array through ReadArray, which raises a script exception for a bad argument. SortInternal orders
 * by KeyBefore and AddInternal finds duplicates with SameElement; these two read elements through
 * Key and Member, which turn null or unsuitable elements into null values instead of reading past
 * them.
 */
#include "linkedlist/GSLinkedList.h"

#include "args/GSNativeArgs.h"

#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace GSRuntime;

namespace GSLinkedList {

namespace {

constexpr uint32_t kKeySlot = 2;
constexpr uint32_t kIntSlot = 3;
constexpr uint32_t kObjectSlot = 4;

// The element's member slot, or 0 for a null element or one too small.
uint64_t Member(uint64_t element, uint32_t slot)
{
    if (!element)
        return 0;
    // The slot must lie inside the element's class: with a memberSlotCount of 4 the slots are 0 to
    // 3, so asking for slot 4 gives 0.
    GSScriptInstance* header = GSHeaderOf(element);
    if (!header->scriptClass || header->scriptClass->memberSlotCount <= slot)
        return 0;
    return header->Members()[slot];
}

// The key text, or null for a null element or key.
const char* Key(uint64_t element)
{
    if (!element)
        return nullptr;
    const uint64_t key = Member(element, kKeySlot);
    GSObjectReference* owner = GSOwnerOf(key);
    if (!owner || owner->kind != GSKindString)
        return nullptr;
    // A string object without text counts as the empty key, which KeyBefore places after a null
    // key.
    const char* text = static_cast<GSString*>(owner)->text.Text();
    return text ? text : "";
}

GSArray* ReadArray(GSStack* stack, int i)
{
    const uint64_t reference = GSNativeArg(stack, i);
    if (!reference) {
        GSNativeArgs::Raise("null object at parameter %d", i);
        return nullptr;
    }
    GSObjectReference* owner = GSOwnerOf(reference);
    if (!owner || owner->kind != GSKindArray) {
        GSNativeArgs::Raise("incorrect parameter type at parameter %d", i);
        return nullptr;
    }
    return static_cast<GSArray*>(owner);
}

void SortInternal(GSContext*, GSStack* stack)
{
    GSArray* array = ReadArray(stack, 1);
    if (!array || array->length < 2)
        return;
    // The sort works on a copy with a count of its own on each element. The writes below replace
    // the array's references one by one, and an element overwritten before its new place is filled
    // could otherwise lose its last count.
    std::vector<uint64_t> elements(array->items, array->items + array->length);
    for (uint64_t e : elements)
        GSAddReference(e);
    // std::sort is not stable, so elements with equal keys may change places.
    std::sort(elements.begin(), elements.end(), KeyBefore);
    for (size_t i = 0; i < elements.size(); ++i)
        array->SetReference(int64_t(i), elements[i], false, nullptr);
}

void AddInternal(GSContext*, GSStack* stack)
{
    GSArray* array = ReadArray(stack, 1);
    if (!array)
        return;
    const uint64_t element = GSNativeArg(stack, 2);
    if (!element)
        return;
    // With the flag set, an element equal to one already present is dropped silently. The scan is
    // linear, so filling a long list this way takes quadratic time.
    if (GSNativeArgInt(stack, 3) != 0)
        for (int32_t i = 0; i < array->length; ++i)
            if (SameElement(array->items[i], element))
                return;
    if (!GSAssert(array->length < GSArray::kMaxLength, "LinkedList.AddInternal> the list is full"))
        return;
    array->SetReference(array->length, element, true, nullptr);
}

} // namespace

bool KeyBefore(uint64_t a, uint64_t b)
{
    const char* ka = Key(a);
    const char* kb = Key(b);
    // With one null key the null one goes first: null against "a" is true, "a" against null is
    // false. Two nulls give false, as the strict ordering of std::sort demands.
    if (!ka || !kb)
        return !ka && kb;
    return std::strcmp(ka, kb) < 0;
}

bool SameElement(uint64_t a, uint64_t b)
{
    if (!a || !b)
        return false;
    const char* ka = Key(a);
    const char* kb = Key(b);
    // A null key equals an empty key here, although KeyBefore tells them apart.
    if (std::strcmp(ka ? ka : "", kb ? kb : "") != 0)
        return false;
    if (int32_t(Member(a, kIntSlot)) != int32_t(Member(b, kIntSlot)))
        return false;
    const uint64_t oa = Member(a, kObjectSlot);
    const uint64_t ob = Member(b, kObjectSlot);
    if (!oa || !ob)
        return oa == ob;
    // References with the same owner are the same object even if their values differ. When neither
    // has an owner, the values themselves must match.
    return GSOwnerOf(oa) == GSOwnerOf(ob) && (GSOwnerOf(oa) != nullptr || oa == ob);
}

void RegisterNatives()
{
    GSMachine& m = GSMachine::Get();
    m.AddNative(new GSCNativeFunction("LinkedList", "$void@LinkedList::SortInternal(LinkedData[])", &SortInternal));
    m.AddNative(new GSCNativeFunction("LinkedList", "$void@LinkedList::AddInternal(LinkedData[],LinkedData,bool)",
                                      &AddInternal));
}

} // namespace GSLinkedList
