#include "dialog/LayoutElements.h"

#include <map>
#include <mutex>

namespace LayoutElementsDetail {
std::mutex g_lock;
std::map<std::string, LayoutElementMaker>& Makers()
{
    static std::map<std::string, LayoutElementMaker> makers;
    return makers;
}
} // namespace LayoutElementsDetail

void RegisterLayoutElement(const char* keyword, LayoutElementMaker maker)
{
    if (!keyword)
        return;
    std::lock_guard<std::mutex> hold(LayoutElementsDetail::g_lock);
    if (maker)
        LayoutElementsDetail::Makers()[keyword] = maker;
    else
        LayoutElementsDetail::Makers().erase(keyword);
}

LayoutElementMaker FindLayoutElement(const std::string& keyword)
{
    std::lock_guard<std::mutex> hold(LayoutElementsDetail::g_lock);
    auto it = LayoutElementsDetail::Makers().find(keyword);
    return it == LayoutElementsDetail::Makers().end() ? nullptr : it->second;
}
