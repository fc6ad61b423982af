#pragma once

#include "containers/TagContainer.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/ZelPString.h"

// The texts shown to the user, by "$" key, read once from the string table
// of the interface language ("strings/core.chump", or its text form
// "strings/core.txt", in the installation's resources folder) and kept until
// the language changes or they are invalidated. Lookups may run on any
// thread at once; loading and clearing take the lock exclusively.
class InterfaceTextDB
{
public:
    struct Language
    {
        const char* tableName;
        const char* countryCode;
        const char* labelKey;
    };

    // The strings container, loaded first when it is not.
    static TagContainer Get();
    // A null key gives the null text; an empty key the key itself. With warn
    // a missing or empty text is logged and the key is returned, so the user
    // sees the key rather than nothing.
    static Zel::PString GetString(const char* key, bool warn);
    // The look-up CXTextBuilder::InitFromTextTag uses once installed: true
    // and the text when the table has a non-empty text for the tag.
    static bool LookupTextTag(const char* tag, CXTextBuilder& text);
    // The next Get reads the file again.
    static void Invalidate();
    // At shutdown: empty and not loaded.
    static void Clear();

    // The rows of the language table, ended by the row whose table name is
    // "END".
    static const Language* GetLanguageTable();
    // The table of the country code (any letter case) becomes the one read;
    // the texts are read again when that changed. An unknown code changes
    // nothing.
    static void SetLanguage(const char* countryCode);
    static CXString GetTableName();

    // The folder the string tables are read from; empty (the default) means
    // the installation's resources folder.
    static void SetFolder(const CXString& folder);
};
