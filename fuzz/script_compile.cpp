// The script compiler on source text: it answers with diagnostics or a library,
// and every library it writes passes the loader's verifier and links.

#include "FuzzSupport.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

using namespace GSRuntime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const std::string folder = vfuzz::ProcessFolder("gs");
    const std::string source = folder + "/main.gs", output = folder + "/main.gsl";
    std::remove(output.c_str());
    if (!vfuzz::WriteFile(source, data, size))
        return 0;
    auto* accessor = new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString("fuzz"));
    GSAddSearchPath(accessor, CXString(""));
    GSCompileMessageList messages;
    const int errors = GSCompileLibrary("main.gs", output.c_str(), &messages);
    GSClearSearchPath();
    accessor->Release();
    if (errors != 0)
        return 0;
    std::ifstream in(output, std::ios::binary);
    VFUZZ_CHECK(in.good());
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GSLibrary library(&GSMachine::Get());
    const int32_t loaded = library.LoadAndLink(std::move(image));
    // A library of its own makes no imports the machine could fail to find.
    VFUZZ_CHECK(loaded == 0 || (loaded == -2 && !library.imports.empty()));
    return 0;
}
