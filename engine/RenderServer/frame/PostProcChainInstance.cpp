/*
 * Keeps the factory in one process-wide atomic pointer, so it can be installed and used from
 * different threads; without a factory or chain, creation gives null.
 */
#include "frame/PostProcChainInstance.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<PostProcChainInstance::Factory> g_chainInstanceFactory{nullptr};
} // namespace

void PostProcChainInstance::InstallFactory(Factory factory)
{
    g_chainInstanceFactory.store(factory);
}

PostProcChainInstance* PostProcChainInstance::Create(PostProcChainProxy* chain, int32_t sampleCount)
{
    Factory factory = g_chainInstanceFactory.load();
    return factory && chain ? factory(chain, sampleCount) : nullptr;
}

} // namespace E2
