#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Clipboard.h"
#include "shell/CXOSSoup.h"
#include "text/CXString.h"

// The data of a drag as the program's drop handlers see it: the OLE data
// object wrapped (and referenced) for the length of one drop message, one
// item per dropped file with the property "filepath" (or one item holding
// plain text when the data carry no file list). Made empty it is the carrier
// of a drag that starts in the program, which this program never runs
// outside itself (RunDrag answers 0 at once).
//
// The file list is outside input: its names are read only inside its block.
class CXOSSoupDrag : public CXOSSoup
{
public:
    CXOSSoupDrag() = default;
    explicit CXOSSoupDrag(IDataObject* data);
    ~CXOSSoupDrag() override;

    IDataObject* GetDataObject() const { return m_data; }
    bool HasFiles() const;
    // The dragged files (CF_HDROP) in UTF-8, in the order of the list; empty
    // when the data carry none.
    std::vector<CXString> GetFiles() const;
    // A drag out of the program: the operation performed, always 0 here.
    int32_t RunDrag(int32_t allowedOperations);

    uint32_t GetItemCount() override;
    uint32_t GetPropertyCount(uint32_t item) override;
    CXString GetPropertyName(uint32_t item, uint32_t index) override;
    bool HasProperty(uint32_t item, const char* name) override;
    uint32_t GetPropertySize(uint32_t item, const char* name) override;
    CXResult GetProperty(uint32_t item, const char* name, void* buffer, uint32_t size) override;

private:
    // What the data carry: the file list's names (UTF-8), or plain text.
    struct Content
    {
        bool files = false;
        bool text = false;
        std::vector<std::string> names;
        std::string plain;
    };
    // Read from the data object once: a drop's data stay as they are for the
    // soup's life, and every item and property query answers from them.
    const Content& Read() const;

    IDataObject* m_data = nullptr;
    mutable std::unique_ptr<Content> m_content;
};
