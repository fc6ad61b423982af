#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

class HolvarAssetAccessor;
class MarrowinSpec;

// Makes the spec of one asset kind. Registered factories are owned by the
// spec manager; a factory's destructor takes it off the manager's list.
class MWSpecFactory
{
public:
    explicit MWSpecFactory(const char* kindName) : m_kindName(kindName) {}
    virtual ~MWSpecFactory();
    MWSpecFactory(const MWSpecFactory&) = delete;
    MWSpecFactory& operator=(const MWSpecFactory&) = delete;

    // A new spec with use count 1, or null.
    virtual MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) = 0;

    const Zel::PString& GetKindName() const { return m_kindName; }

protected:
    // Derived factories that share a base's creation rename themselves.
    void SetKindName(const char* kindName) { m_kindName = kindName; }

private:
    Zel::PString m_kindName;
};

// Serves every kind that no registered factory claims: a plain base spec.
class HolvarBaseSpecFactory final : public MWSpecFactory
{
public:
    HolvarBaseSpecFactory() : MWSpecFactory("--HolvarBaseSpecFactory--") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override;
};
