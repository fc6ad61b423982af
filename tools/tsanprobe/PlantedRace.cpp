// Two threads write one plain integer with nothing ordering the writes: the
// data race a ThreadSanitizer build must report (and exit non-zero for).

#include <cstdio>
#include <thread>

namespace {

int g_shared = 0;

void Write()
{
    for (int i = 0; i < 1000; ++i)
        g_shared = g_shared + 1;
}

} // namespace

int main()
{
    std::thread first(Write);
    std::thread second(Write);
    first.join();
    second.join();
    std::printf("%d\n", g_shared);
    return 0;
}
