// The account service's user lookup reply, as the login's housekeeping takes
// it from a finished download: the author id its body names, then the KUID
// generator's base. Whatever the bytes, the reading ends, an id comes only
// from a body, a second read gives the same one, and the base then carries
// that id when it fits a packed KUID and is left as it was when it does not.
#include "FuzzSupport.h"
#include "account/ZorviaLogin.h"
#include "kuid/KUIDGenerator.h"

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    int32_t userId = 0;
    std::unique_ptr<CXStreamStaticBuffer> body = vfuzz::StreamOver(data, size);
    if (!ZorviaLogin::UserIdFromLookupReply(*body, userId))
        return 0;
    VFUZZ_CHECK(size > 0);
    int32_t again = 0;
    body = vfuzz::StreamOver(data, size);
    VFUZZ_CHECK(ZorviaLogin::UserIdFromLookupReply(*body, again) && again == userId);

    const int32_t before = KUIDGenerator::GetUserId();
    KUIDGenerator::OnAccountUserId(userId);
    const bool fits = !KUIDGenerator::MakeKUID(userId, 100000).IsNull();
    VFUZZ_CHECK(KUIDGenerator::GetUserId() == (fits ? userId : before));
    if (fits)
        VFUZZ_CHECK(KUIDGenerator::NewKUID().userId == userId);
    return 0;
}
