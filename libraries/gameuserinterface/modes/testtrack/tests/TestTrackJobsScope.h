#pragma once

#include "state/W2WorldJobs.h"
#include "world/TestTrackWorldModule.h"

// Job services for one test's scope; the services installed before are put
// back when it ends, also when an assertion ends the test early. The test
// track's own services are installed (once a program) before the scope reads
// what to put back, so every later test in the same program still finds the
// worker's services under whatever it installs: put back the services from
// before their first install, a worker world would never get its module.
class TestTrackJobsScope
{
public:
    TestTrackJobsScope() : m_before(&Installed()) {}
    explicit TestTrackJobsScope(W2WorldJobServices& services) : TestTrackJobsScope() { Use(services); }
    ~TestTrackJobsScope() { W2WorldJobServices::Install(m_before); }
    TestTrackJobsScope(const TestTrackJobsScope&) = delete;
    TestTrackJobsScope& operator=(const TestTrackJobsScope&) = delete;

    // Declared after the services it installs, so it ends before they go.
    void Use(W2WorldJobServices& services) { W2WorldJobServices::Install(&services); }
    // The services installed now, the test track's among them.
    static W2WorldJobServices& Installed()
    {
        TestTrackModuleJobs::Install();
        return W2WorldJobServices::Get();
    }

private:
    W2WorldJobServices* const m_before;
};
