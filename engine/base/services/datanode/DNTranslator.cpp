/*
 * Keeps the registry of translators and searches it for a conversion. Constructors append to the
 * registry and destructors remove from it. DNTranslate tries the cheapest answer first: the same
 * kind, then a single translator, then a chain of two.
 */
#include "datanode/DNTranslator.h"

#include <algorithm>
#include <vector>

namespace {

// Made by the first registration and freed when the last translator leaves.
// Registration happens during start-up and static destruction, on one thread;
// conversions only read it.
std::vector<DNTranslator*>* g_registry = nullptr;

} // namespace

DNTranslator::DNTranslator()
{
    if (!g_registry) {
        g_registry = new std::vector<DNTranslator*>();
        g_registry->reserve(128);
    }
    g_registry->push_back(this);
}

DNTranslator::~DNTranslator()
{
    if (!g_registry)
        return;
    auto& registry = *g_registry;
    // Removal keeps the order of the remaining translators, and with it the search order.
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    if (registry.empty()) {
        delete g_registry;
        g_registry = nullptr;
    }
}

CXResult DNTranslate(const DNData& source, int32_t kind, DNData& destination)
{
    if (source.Kind() == kind) {
        destination = source;
        return CXResultOK;
    }
    if (kind == DNKindEmpty && !source.HasBytes()) {
        destination = DNData();
        return CXResultOK;
    }
    // This must come before the search, because until it has run the translators report (0, 0) and
    // would match no real pair.
    DNSetTranslatorKinds();
    if (!g_registry) {
        destination = DNData();
        return CXResultWrongKind;
    }
    const auto& registry = *g_registry;
    for (DNTranslator* t : registry) {
        if (t->From() != source.Kind() || t->To() != kind)
            continue;
        const CXResult r = t->Translate(source, destination);
        // A refusal lets a later translator for the same pair try; success or another failure is
        // final.
        if (r != CXResultWrongKind)
            return r;
    }
    for (DNTranslator* first : registry) {
        if (first->From() != source.Kind())
            continue;
        // For 2 to 9, a translator 2 to 4 followed by one 4 to 9 qualifies.
        for (DNTranslator* second : registry) {
            if (second->From() != first->To() || second->To() != kind)
                continue;
            DNData middle;
            CXResult r = first->Translate(source, middle);
            if (r == CXResultOK)
                r = second->Translate(middle, destination);
            if (r != CXResultWrongKind)
                return r;
        }
    }
    destination = DNData();
    return CXResultWrongKind;
}
