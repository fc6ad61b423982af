#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>

class TagContainer;

// The process-wide store of validation definitions and value lists, read from
// the installation's resources folder at its first use: the definition files
// "validation/inheritance.txt", "validation/kind.txt" and
// "validation/container.txt" (configuration-container text, merged in that
// order, a later definition of a name replacing an earlier one whole), and
// every file of "validation" as a value list of one key per line. A load that
// fails keeps what it read and runs again at the next lookup. One re-entrant
// mutex serialises everything; results are deep copies the caller owns.
class ValidationDefinitions
{
public:
    // Start-up: discards any store and keeps the folder; nothing is read yet.
    static void SetBasePath(const CXString& resourcesFolder);
    // Shutdown, after the asset database has closed.
    static void Free();

    // For a program that switches between installations and back without
    // reading either again: Keep hands over the store as it stands (read,
    // partly read or not yet) and leaves none, as Free does; Restore puts a
    // kept store back in place of the current one, which is freed. Keep
    // changes the generation; Restore brings back the one the kept store
    // had, so copies threads made from it serve again (no generation is
    // ever given to two stores).
    struct Kept;
    using KeptStore = std::shared_ptr<Kept>;
    static KeptStore Keep();
    static void Restore(KeptStore kept);

    // A deep copy of the named definition (an empty container for an unknown
    // name); with requireTopLevel only for definitions marked "top-level",
    // else the out container is made null and the answer is false.
    static bool GetDefinition(const Zel::PString& name, TagContainer& out, bool requireTopLevel);
    static void CopyAll(TagContainer& out);
    // A copy of every definition, only once they have all been read, with
    // the store's generation at that moment; false (out unchanged) before.
    static bool CopyAllLoaded(TagContainer& out, uint64_t& generation);
    // Changes whenever the store is replaced, freed or read again, so a copy
    // that a thread keeps can tell that it is out of date; the same number
    // again only for the same store restored.
    static uint64_t Generation();
    // A store kept aside (Keep), neither restored nor dropped yet, had this
    // generation: copies made under it may serve again.
    static bool IsKeptGeneration(uint64_t generation);
    // Some top-level definition lists the name among its subpossibilities,
    // or one of the definitions it inherits from does.
    static bool IsTopLevelTagName(const Zel::PString& name);
    // The list of exactly that name holds the value as a key, ignoring case.
    static bool ListContains(const Zel::PString& listName, const Zel::PString& value);
    // The named interface group of a definition (or of the first parent that
    // has it), its fields resolved to their tag definitions.
    static bool GetInterfaceGroup(const Zel::PString& definitionName, const Zel::PString& groupName, TagContainer& out);
    // A tag definition by name ("a/b" looks b up in the element type of a),
    // in the definition, its obsolete tags, then its parents.
    static bool FindTagDefinition(const TagContainer& definition, const Zel::PString& tagName, TagContainer& out);

    // Whether the last load ran to its end (for tests and diagnostics).
    static bool IsLoaded();
};
