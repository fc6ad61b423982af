#include "tasks/CXMessage.h"

#include "tasks/CXMessageTarget.h"

CXMessage::CXMessage(const CXString& name, CXMessageTarget* subject) : m_name(name), m_subject(subject) {}

CXMessage::CXMessage(const char* name, CXMessageTarget* subject) : m_name(name), m_subject(subject) {}

CXMessage::CXMessage(const CXString& name, CXMessageTarget* subject, const std::vector<CXString>& parameters)
    : m_name(name), m_subject(subject), m_parameters(parameters)
{
}

void CXMessage::InitWithParams(const CXString& name, CXMessageTarget* subject, const std::vector<CXString>& parameters)
{
    m_name = name;
    m_subject = subject;
    m_parameters = parameters;
}

CXString CXMessage::GetSubjectName() const
{
    return m_subject ? m_subject->GetName() : CXString();
}

const CXString& CXMessage::GetParameter(uint64_t index) const
{
    static const CXString empty;
    return index < m_parameters.size() ? m_parameters[index] : empty;
}
