// gscompile: compiles one ".gs" source (and what it includes) to a ".gsl"
// library and prints the diagnostics. Exit code 0 on success, 1 on failure.
//
//   gscompile [-I folder]... source.gs [-o library.gsl]
//
// Sources are looked up in the source's own folder first, then in each -I
// folder in order. Without -o the library is written beside the source.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/GSCLibrary.h"
#include "files/TagFolderAccessor.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: gscompile [-I folder]... source.gs [-o library.gsl]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> folders;
    std::string source;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-I" && i + 1 < argc)
            folders.push_back(argv[++i]);
        else if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (source.empty())
            source = arg;
        else
            return Usage();
    }
    if (source.empty())
        return Usage();
    const size_t cut = source.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : source.substr(0, cut);
    const std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
    if (output.empty()) {
        std::string stem = source;
        const size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && (cut == std::string::npos || dot > cut))
            stem.resize(dot);
        output = stem + ".gsl";
    }
    folders.insert(folders.begin(), folder);
    std::vector<TagFolderAccessor*> accessors;
    for (const std::string& f : folders) {
        accessors.push_back(new TagFolderAccessor(CXString(f.c_str()), CXString("")));
        GSAddSearchPath(accessors.back(), CXString(""));
    }
    GSCompileMessageList messages;
    const int result = GSCompileLibrary(name.c_str(), output.c_str(), &messages);
    GSClearSearchPath();
    for (TagFolderAccessor* a : accessors)
        a->Release();
    for (const GSCompileMessage& m : messages)
        std::fprintf(result ? stderr : stdout, "%s%s\n", m.warningMark ? "warning: " : "", m.text.Text());
    return result == 0 ? 0 : 1;
}
