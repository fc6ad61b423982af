#pragma once

#include <cstdint>

// An object whose set-up finishes in three stages after the world around it
// exists: stage 1 for everything queued, then stage 2 for all of them, then
// stage 3. An override marks its own stage done (normally first) and then
// does its work; the manager never sets the done bits itself. An owner that
// is destroyed while queued removes the client from its manager first.
class DelayedInitClient
{
public:
    static constexpr uint8_t kStage1Done = 1;
    static constexpr uint8_t kStage2Done = 2;
    static constexpr uint8_t kStage3Done = 4;
    static constexpr uint8_t kQueued = 8;
    static constexpr uint8_t kSkipLaterStages = 16;
    static constexpr uint8_t kAllStagesDone = kStage1Done | kStage2Done | kStage3Done;

    // Clears bits 1 to 16; the upper three bits stay as they are.
    DelayedInitClient() { initFlags &= uint8_t(~(kAllStagesDone | kQueued | kSkipLaterStages)); }
    virtual ~DelayedInitClient() = default;

    virtual void DelayedInitStage1() { initFlags |= kStage1Done; }
    virtual void DelayedInitStage2() { initFlags |= kStage2Done; }
    virtual void DelayedInitStage3() { initFlags |= kStage3Done; }

    // The stages not yet done, in order; each test is made when its turn
    // comes. No manager is touched.
    void RunRemainingStages();
    // Stages 2 and 3 count as done and stage 2 makes no script instance:
    // only stage 1 runs.
    void SkipLaterStages() { initFlags |= uint8_t(kStage2Done | kStage3Done | kSkipLaterStages); }

    bool IsStageDone(uint8_t stage) const { return (initFlags & stage) != 0; }

    uint8_t initFlags = 0;
};
