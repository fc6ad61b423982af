#include "driver/GSCLibrary.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "checks/GSChecker.h"
#include "codegen/GSCClass.h"
#include "driver/GSTranslationUnit.h"
#include "files/HolvarAssetAccessor.h"
#include "files/TagFolderAccessor.h"
#include "lexer/yyFlexLexer.h"
#include "parser/GSParser.h"
#include "source/GSSourceFile.h"
#include "source/GSTextUtils.h"
#include "streams/CXStream.h"
#include "text/ZelString.h"

using namespace GSCompiler;

namespace {

// Each thread's own: worlds compile their assets' scripts on their own
// threads, and one thread's path must never send another's compile to its
// folders (nor change the list while another reads it).
std::vector<GSSearchPathEntry>& SearchPath()
{
    thread_local std::vector<GSSearchPathEntry> entries;
    return entries;
}

std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string WithoutFolder(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

CXString Joined(const CXString& root, const std::string& name)
{
    std::string path = root.Text() ? root.Text() : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    return CXString(path.c_str());
}

bool Exists(HolvarAssetAccessor* accessor, const CXString& path)
{
    return accessor && accessor->HasReadableFile(path);
}

// The native path of a file (or, with an empty name, the folder itself) of a
// search entry; false when the accessor has no files on disk.
bool NativeOf(HolvarAssetAccessor* accessor, const CXString& sub, std::string& out)
{
    if (auto* folder = dynamic_cast<TagFolderAccessor*>(accessor)) {
        if (sub.IsEmpty()) {
            out = folder->GetFolder().Text() ? folder->GetFolder().Text() : "";
            return !out.empty();
        }
        CXString native;
        if (!folder->ResolvePath(sub, native))
            return false;
        out = native.Text() ? native.Text() : "";
        return !out.empty();
    }
    CXString native;
    if (!accessor->GetNativePath(native, sub) || native.IsEmpty())
        return false;
    out = native.Text();
    return true;
}

// Whether a source found under a search entry lies, once every symbolic link
// is resolved, outside that entry's folder.
bool LeavesFolder(HolvarAssetAccessor* accessor, const CXString& root, const CXString& path)
{
    std::string folder, file;
    if (!NativeOf(accessor, root, folder) || !NativeOf(accessor, path, file))
        return false;
    char* realFolder = ::realpath(folder.c_str(), nullptr);
    char* realFile = ::realpath(file.c_str(), nullptr);
    bool leaves = true;
    if (realFolder && realFile) {
        std::string base = realFolder;
        if (base.empty() || base.back() != '/')
            base += '/';
        leaves = std::strncmp(realFile, base.c_str(), base.size()) != 0;
    }
    std::free(realFolder);
    std::free(realFile);
    return leaves;
}

} // namespace

void GSAddSearchPath(HolvarAssetAccessor* accessor, const CXString& root)
{
    SearchPath().push_back({accessor, root});
}

void GSClearSearchPath()
{
    SearchPath().clear();
}

GSCLibrary::GSCLibrary() = default;

GSCLibrary::~GSCLibrary()
{
    Reset();
}

void GSCLibrary::Reset()
{
    Init(61);
    m_classes.clear();
    m_units.clear();
    m_primary = nullptr;
    m_stringIndex.clear();
    m_strings.clear();
    m_libraryImportCount = 0;
    m_including.clear();
}

uint32_t GSCLibrary::StringIndex(const char* text)
{
    const std::string key = text ? text : "";
    auto it = m_stringIndex.find(key);
    if (it != m_stringIndex.end())
        return it->second;
    const uint32_t index = uint32_t(m_strings.size());
    m_strings.push_back(key);
    m_stringIndex.emplace(key, index);
    return index;
}

int GSCLibrary::ParseFile(const char* sourceName, GSTranslationUnit* unit)
{
    SetCurrentUnit(unit);
    unit->SetSourceName(sourceName);
    const std::string name = sourceName;
    HolvarAssetAccessor* accessor = nullptr;
    CXString path;
    CXString root;
    for (const GSSearchPathEntry& entry : SearchPath()) {
        root = entry.root;
        CXString plain = Joined(entry.root, name);
        if (Exists(entry.accessor, plain)) {
            accessor = entry.accessor;
            path = plain;
            break;
        }
        if (EndsWith(name, "gs")) {
            CXString protectedPath = Joined(entry.root, name + "e");
            if (Exists(entry.accessor, protectedPath)) {
                accessor = entry.accessor;
                path = protectedPath;
                break;
            }
        }
    }
    // A link may not take an included source out of the folders the search
    // path names (the main file is the caller's own choice).
    if (!accessor || (!unit->IsPrimary() && LeavesFolder(accessor, root, path))) {
        unit->Report(true, false, "Could not read file %s : %s.", "", sourceName);
        return 1;
    }
    GSSourceFile source;
    if (!source.Load(accessor, path))
        return 1;
    const char* text = source.GetText();
    const uint32_t length = source.GetLength();
    // An empty plain file has no buffer; it still goes to the parser, which
    // refuses it (a library needs a class).
    if (!text && (length != 0 || !EndsWith(Lower(path.Text() ? path.Text() : ""), "gs")))
        return 1;
    if (!text)
        text = "";
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        unit->Report(true, false, "'%s' appears to be UTF-8 encoded, please resave as ANSI.", sourceName);
        return 1;
    }
    std::istringstream in(std::string(text, length));
    yyFlexLexer scanner;
    yy_buffer_state* buffer = scanner.yy_create_buffer(&in, yyFlexLexer::kBufferSize);
    scanner.yy_switch_to_buffer(buffer);
    SetCurrentScanner(&scanner);
    const int result = Parse();
    SetCurrentScanner(nullptr);
    scanner.yy_delete_buffer(buffer);
    if (result != 0)
        return result;
    unit->identity1 = GSCrc32(text, length);
    unit->identity2 = GSCrc32NoCase(WithoutFolder(name).c_str());
    return 0;
}

int GSCLibrary::CompileFile(const char* sourceName, GSTranslationUnit* unit, bool primary)
{
    const std::string name = Lower(sourceName);
    const int parsed = ParseFile(name.c_str(), unit);
    if (parsed)
        return unit->errorCount > 0 ? unit->errorCount : parsed;
    GSDependentSymbol* file = NewDependentSymbol(WithoutFolder(name).c_str());
    if (!Declare(file, nullptr, false)) {
        unit->Report(true, false, "Internal Compiler Error.");
        return 1;
    }
    if (unit->identity1 == 0 && unit->identity2 == 0) {
        unit->Report(true, false, "\nGSCLibrary::CompileTranslation> %s", name.c_str());
        return 1;
    }
    file->sourceCrc = unit->identity1;
    file->fileNameCrc = unit->identity2;
    file->index = m_libraryImportCount++;
    (void)primary;

    int errors = 0;
    m_including.push_back(WithoutFolder(name));
    for (GSParseNode* n = unit->root; n; n = n->next) {
        if (!n->Is(GSNode::Declaration, GSNode::Include) || !n->child0)
            continue;
        const std::string included = Lower(n->child0->value.text);
        const std::string key = WithoutFolder(included);
        // A file is declared before its includes are compiled, so a file
        // that includes one still open (a cycle) finds it known and goes on:
        // two classes in two files may name each other.
        GSSymbol* known = FindGlobal(key.c_str(), false);
        if (known && known->symbolKind == kDependentSymbol)
            continue;
        if (m_including.size() >= size_t(kMaxIncludeDepth)) {
            unit->ReportAtLine(true, false, n->line, "includes nested too deep at '%s', line %d.", included.c_str(),
                               n->line);
            ++errors;
            continue;
        }
        auto& child = m_units.emplace_back(std::make_unique<GSTranslationUnit>(this, unit->Messages(), false));
        const int failed = CompileFile(included.c_str(), child.get(), false);
        SetCurrentUnit(unit);
        if (failed) {
            unit->Report(false, false, ".. while compiling '%s'", included.c_str());
            errors += failed;
        }
    }
    m_including.pop_back();
    if (errors)
        return errors;
    SetCurrentFile(file);
    return RunChecks(unit, this, !primary);
}
