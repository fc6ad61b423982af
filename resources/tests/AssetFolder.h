#pragma once

// A temporary asset folder with the accessor the resource loads read it
// through (its location is "fld:<folder>|<label>").

#include "TestSupport.h"
#include "memory/CXAutoReference.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <filesystem>

namespace restest {

class AssetFolder
{
public:
    explicit AssetFolder(const char* stem, const char* label = "") : m_temp(stem)
    {
        std::filesystem::create_directories(Root());
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(Root().c_str()), CXString(label)));
    }

    std::filesystem::path Root() const { return std::filesystem::path(m_temp.Path()) / "asset"; }
    HolvarAssetAccessor* Accessor() const { return m_accessor.Get(); }
    const CXAutoReference<HolvarAssetAccessor>& Reference() const { return m_accessor; }

private:
    vosktest::TempFolder m_temp;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};

} // namespace restest
