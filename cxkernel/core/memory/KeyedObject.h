#pragma once

#include <cstdint>

class KeyedObject;

// Something that keeps a value on a KeyedObject. It is told before the object
// goes and must drop every reference it holds to it in that call.
class KeyedObjectOwner
{
public:
    virtual ~KeyedObjectOwner() = default;
    virtual void KeyedObjectDying(KeyedObject* object) = 0;
};

// An object that carries entries for other objects: one 64-bit value per
// owner. No lock of its own: the object's user locks.
class KeyedObject
{
public:
    struct Entry
    {
        KeyedObjectOwner* owner;
        uint64_t value;
    };

    KeyedObject() = default;
    // Tells every entry's owner, in order, then frees the entries.
    virtual ~KeyedObject();
    KeyedObject(const KeyedObject&) = delete;
    KeyedObject& operator=(const KeyedObject&) = delete;

    // Sets the owner's value, adding an entry when it has none. False (and
    // nothing changes) for a null owner or when no room can be had.
    bool SetEntry(KeyedObjectOwner* owner, uint64_t value);
    // False when the owner has no entry.
    bool FindEntry(const KeyedObjectOwner* owner, uint64_t* value) const;
    // Removes the owner's entry, keeping the order of the others; false when
    // it had none.
    bool RemoveEntry(const KeyedObjectOwner* owner);
    uint64_t EntryCount() const { return m_count; }
    const Entry* Entries() const { return m_entries; }

private:
    Entry* m_entries = nullptr;
    uint64_t m_count = 0;
    uint64_t m_capacity = 0;
};
