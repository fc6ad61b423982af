#pragma once

#include <vector>

#include "Win32.h"
#include "Win32Clipboard.h"
#include "text/CXString.h"

// The data of a drag as the program's drop handlers see it: the OLE data
// object wrapped (and referenced) for the length of one drop message. Made
// empty it is the carrier of a drag that starts in the program, which this
// program never runs outside itself (RunDrag answers 0 at once). The shell's
// own type; the toolkit holds it here until the shell's Win32-facing library has it.
class CXOSSoupDrag
{
public:
    CXOSSoupDrag() = default;
    explicit CXOSSoupDrag(IDataObject* data);
    ~CXOSSoupDrag();
    CXOSSoupDrag(const CXOSSoupDrag&) = delete;
    CXOSSoupDrag& operator=(const CXOSSoupDrag&) = delete;

    IDataObject* GetDataObject() const { return m_data; }
    bool HasFiles() const;
    // The dragged files (CF_HDROP) in UTF-8; empty when the data carry none.
    std::vector<CXString> GetFiles() const;
    // A drag out of the program: the operation performed, always 0 here.
    int32_t RunDrag(int32_t allowedOperations);

private:
    IDataObject* m_data = nullptr;
};
