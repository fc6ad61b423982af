#pragma once

#include "kuid/KUID.h"
#include "text/CXTextBuilder.h"

#include <cstdint>
#include <vector>

class ConfigTag;
class KOBResultsSink;

namespace NIMLib {

class Container;

// Finding levels: 0 message, 1 information (never stored), 2 warning,
// 3 error; any other value is a debug note.
inline constexpr int32_t FindingMessage = 0;
inline constexpr int32_t FindingInformation = 1;
inline constexpr int32_t FindingWarning = 2;
inline constexpr int32_t FindingError = 3;

// One stored finding: its final text and what it is about (pointers kept for
// identity only, never followed).
struct ErrorHandlerEntry
{
    const Container* container = nullptr;
    const ConfigTag* tag = nullptr;
    CXTextBuilder text;
    int32_t level = FindingError;
};

// The findings of one validation run, in order: exact repeats (same tag, same
// container, same text, whatever the level) are dropped and information notes
// are not kept. Belongs to the thread that runs the validation; no lock.
class ErrorHandler
{
public:
    ErrorHandler() = default;
    ErrorHandler(const ErrorHandler&) = delete;
    ErrorHandler& operator=(const ErrorHandler&) = delete;
    virtual ~ErrorHandler();

    virtual void Clear();
    // Passes (level, text) pairs through Report; true when none was accepted.
    virtual bool ImportEntries(const std::vector<std::pair<int32_t, CXTextBuilder>>& entries, const ConfigTag* tag,
                               const Container* container);
    virtual void CopyEntries(std::vector<const ErrorHandlerEntry*>& out) const;
    virtual void SetEcho(bool echo) { m_echo = echo; }
    // The first entry of that tag (or container) goes.
    virtual void RemoveTagEntry(const ConfigTag* tag);
    virtual void RemoveContainerEntry(const Container* container);
    virtual const std::vector<ErrorHandlerEntry*>& GetEntries() const { return m_entries; }
    // True when stored, or an information note; false for a repeat. The text
    // is copied, not consumed.
    virtual bool Report(int32_t level, CXTextBuilder& text, const ConfigTag* tag, const Container* container);

    // Every entry but messages (level 0), in order, about the KUID when one
    // is given (else the log's own subject).
    void CopyToResultsLog(KOBResultsSink& log, const KUID* kuid) const;
    bool HasErrorsOrWarnings() const;

private:
    bool m_echo = false;
    std::vector<ErrorHandlerEntry*> m_entries;
};

} // namespace NIMLib
