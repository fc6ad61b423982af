#pragma once

#include <cstdint>
#include <set>

#include "memory/CXNonCopyable.h"
#include "streams/CXResult.h"
#include "text/CXString.h"

// Data that crosses the system's transfer channels (the clipboard, a drop)
// as the program reads it: items, each with named properties whose values
// are byte strings. Names compare byte for byte; texts are UTF-8.
//
// Results: 0 success, -1 no data object, -5 unknown property or no buffer,
// -6 the value did not fit and was cut, -7 no such value, -17 the data offers
// none of the formats read.
//
// Main thread only: the clipboard and drops belong to the window thread.
class CXOSSoup : public CXNonCopyable
{
public:
    virtual ~CXOSSoup() = default;
    virtual uint32_t GetItemCount() { return 0; }
    virtual uint32_t GetPropertyCount(uint32_t /*item*/) { return 0; }
    virtual CXString GetPropertyName(uint32_t /*item*/, uint32_t /*index*/) { return CXString(); }
    virtual bool HasProperty(uint32_t /*item*/, const char* /*name*/) { return false; }
    virtual uint32_t GetPropertySize(uint32_t /*item*/, const char* /*name*/) { return 0; }
    virtual CXResult GetProperty(uint32_t /*item*/, const char* /*name*/, void* /*buffer*/, uint32_t /*size*/)
    {
        return CXResultNotHandled;
    }
    virtual void SetProperty(uint32_t /*item*/, const char* /*name*/, const void* /*data*/, uint32_t /*length*/) {}

    // The "filepath" of every item in the program's path form, duplicates
    // collapsed, in byte order.
    void CollectFilePaths(std::set<CXString>& out);
};

// The clipboard as one item with the property "TEXT". Open for the object's
// whole life (owned by the frontmost shown window of the toolkit), so make,
// use and drop it within one handler; opened for writing it is emptied
// first. Line ends read back as "\n" and are written as "\r\n".
class CXOSSoupClipboard : public CXOSSoup
{
public:
    explicit CXOSSoupClipboard(bool forWriting);
    ~CXOSSoupClipboard() override;

    uint32_t GetItemCount() override { return 1; }
    uint32_t GetPropertyCount(uint32_t item) override;
    CXString GetPropertyName(uint32_t item, uint32_t index) override;
    bool HasProperty(uint32_t item, const char* name) override;
    uint32_t GetPropertySize(uint32_t item, const char* name) override;
    CXResult GetProperty(uint32_t item, const char* name, void* buffer, uint32_t size) override;
    void SetProperty(uint32_t item, const char* name, const void* data, uint32_t length) override;

    // Every "\r\n", "\n\r", lone "\r" and lone "\n" becomes the given end.
    static std::string NormaliseLineEnds(const std::string& text, const char* end);

private:
    // The clipboard's text, line ends normalised; false when it has none.
    bool ReadText(std::string& out);

    bool m_open = false;
};
