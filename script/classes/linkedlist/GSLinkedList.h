#pragma once

#include <cstdint>

// The two natives of the script class LinkedList, plain functions over the
// script array of LinkedData elements it keeps. An element's first three
// members (main-area slots 2, 3 and 4) are its key string, an integer and an
// object reference.
namespace GSLinkedList {

void RegisterNatives();

// Orders element references by key: null elements and null keys first, then
// keys byte by byte (case-sensitive, the empty key first). False when a
// comes after or equals b.
bool KeyBefore(uint64_t a, uint64_t b);
// All three members equal (the object by identity).
bool SameElement(uint64_t a, uint64_t b);

} // namespace GSLinkedList
