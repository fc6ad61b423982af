#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

class CXMessageTarget;

// A named message about a subject: the element that sent it, or for posted
// messages usually the destination. The subject stays the same while the
// message is handed on to handlers.
class CXMessage
{
public:
    CXMessage(const CXString& name, CXMessageTarget* subject);
    CXMessage(const char* name, CXMessageTarget* subject);
    // A record with parameters, copied from the caller's list.
    CXMessage(const CXString& name, CXMessageTarget* subject, const std::vector<CXString>& parameters);
    void InitWithParams(const CXString& name, CXMessageTarget* subject, const std::vector<CXString>& parameters);

    const CXString& Name() const { return m_name; }
    CXMessageTarget* Subject() const { return m_subject; }
    bool Is(const char* name) const { return m_name.EqualsText(name); }

    // The subject's name, or empty without a subject.
    CXString GetSubjectName() const;
    // The parameter at the index, or an empty string past the end.
    const CXString& GetParameter(uint64_t index) const;
    uint64_t ParameterCount() const { return m_parameters.size(); }

private:
    CXString m_name;
    CXMessageTarget* m_subject;
    std::vector<CXString> m_parameters;
};
