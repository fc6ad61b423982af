/*
 * Keeps the converters in a doubly linked list threaded through the objects themselves, so
 * registering one allocates nothing. Construction pushes at the head, destruction unlinks, and
 * conversions walk the list from First through Next. The list takes no lock.
 */
#include "convert/BCSConverter.h"

#include "convert/BCSConverter_FloatText.h"
#include "convert/BCSConverter_IntText.h"
#include "convert/BCSConverter_KUIDText.h"
#include "convert/BCSConverter_TextFloat.h"
#include "convert/BCSConverter_TextInt.h"
#include "convert/BCSConverter_TextKUID.h"

namespace {

struct Registry
{
    BCSConverter* head = nullptr;
    BCSConverter* tail = nullptr;
};

// A function-local static is built on first use, so a converter constructed during static
// initialisation still finds a ready registry.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

BCSConverter::BCSConverter(uint32_t from, uint32_t to) : m_from(from), m_to(to)
{
    Registry& registry = TheRegistry();
    m_next = registry.head;
    if (registry.head)
        registry.head->m_previous = this;
    else
        registry.tail = this;
    registry.head = this;
}

BCSConverter::~BCSConverter()
{
    Registry& registry = TheRegistry();
    // A missing neighbour means this converter was an end of the list, so the head or tail moves
    // instead.
    if (m_previous)
        m_previous->m_next = m_next;
    else
        registry.head = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else
        registry.tail = m_previous;
}

// The base version leaves out untouched.
void BCSConverter::Convert(const BCSRawDataPtr&, BCSRawDataPtr&) const {}

const BCSConverter* BCSConverter::First()
{
    return TheRegistry().head;
}

void BCSConverter::EnsureStandardConverters()
{
    // The registry must exist before the converters so that it outlives them.
    TheRegistry();
    // Initialising this static runs the lambda once, even if several threads arrive together.
    // Reordering the lines inside changes which converter is found first.
    static const bool s_made = [] {
        static const BCSConverter_FloatText s_floatText;
        static const BCSConverter_IntText s_intText;
        static const BCSConverter_KUIDText s_kuidText;
        static const BCSConverter_TextFloat s_textFloat;
        static const BCSConverter_TextInt s_textInt;
        static const BCSConverter_TextKUID s_textKUID;
        return true;
    }();
    (void)s_made;
}
