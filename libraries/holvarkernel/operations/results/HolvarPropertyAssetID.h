#pragma once

#include "kuid/KUID.h"
#include "memory/DynamicReferenceCount.h"
#include "text/ZelPString.h"

// A counted, named property holding one KUID: the subject of a result-log
// entry (with an empty name). Its text value is the KUID's text form.
class HolvarPropertyAssetID : public DynamicReferenceCount
{
public:
    HolvarPropertyAssetID(const Zel::PString& name, const KUID& kuid) : m_name(name), m_kuid(kuid) {}

    const Zel::PString& GetName() const { return m_name; }
    const KUID& GetKUID() const { return m_kuid; }
    Zel::PString GetTextValue() const { return m_kuid.ToString(); }

private:
    Zel::PString m_name;
    KUID m_kuid;
};
