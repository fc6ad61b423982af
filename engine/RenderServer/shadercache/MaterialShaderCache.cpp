/*
 * Keeps the shader programs of materials in one file between runs. Loading checks the header, the
 * renderer key and the block bounds, then hands the entries that fit the present options to their
 * material's shader group. Saving appends the programs the file does not hold yet. The two meet in
 * m_table, which flags by material, vertex format and draw-method kind what the file already has,
 * and in m_cacheDirty, which records that the file holds unusable or repeated entries. Loading
 * comes first, since it sets the m_cachePath that saving depends on.
 */
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "methods/DrawMethodRegistry.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/FileAbstractor.h"
#include "shaders/GLSLProgram.h"
#include "shaders/RenderShaderManager.h"
#include "system/ZelParamList.h"
#include "text/ZelString.h"

#include <memory>
#include <vector>

namespace E2 {
namespace {

// Turns a stored format name into its position in VertexFormatKeys, which is also the format index
// that saving uses for m_table. A name not in the list gives -1.
int32_t CacheFormatPosition(const std::string& name)
{
    const std::vector<Zel::PString>& keys = VertexFormatKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (name == keys[i].TextOrEmpty())
            return int32_t(i);
    return -1;
}

// Leaves out untouched when it returns false, so the caller can tell an absent setting from one
// that is present but empty.
bool CacheSettingText(Zel::ParamList* settings, const char* name, std::string& out)
{
    Zel::String value;
    if (!settings || !settings->GetString(name, value))
        return false;
    out = value.Text();
    return true;
}

} // namespace

// A setting that is present but empty gives no path; only an absent one falls back to the default
// folder. Folder "shaders" and api name "GL" give "shaders/GL/materialShaderCache_f.csh".
bool RenderMaterialManager::GetShaderCachePath(Zel::ParamList* settings, std::string& path) const
{
    std::string folder;
    if (!CacheSettingText(settings, "ShaderCacheDir", folder))
        folder = ShaderCacheFolderDefault();
    if (folder.empty())
        return false;
    const std::string api = m_shaders ? m_shaders->GetRendererDescription().apiName : std::string();
    path = folder + "/" + api + "/materialShaderCache_f.csh";
    return true;
}

// Saving writes this key and loading compares it, so a change in any of the four texts makes an
// existing file count as another renderer's. Without a shader manager the key is what four empty
// texts would give.
std::string RenderMaterialManager::MakeShaderCacheKey() const
{
    if (!m_shaders)
        return ":::";
    const RenderShaderManager::RendererDescription& r = m_shaders->GetRendererDescription();
    return r.apiVersion + ":" + r.version + ":" + r.vendor + ":" + r.renderer;
}

// Returns true also when there is nothing to load: no path, no file or a count of 0. False means
// the file was refused and deleted. An unknown material or vertex format condemns the whole file,
// whereas an unknown draw-method kind or unfitting options cost only that entry.
bool RenderMaterialManager::LoadShaderCache(Zel::ParamList* settings)
{
    std::string path;
    if (!GetShaderCachePath(settings, path))
        return true;
    // Set before the file is opened, so that a missing or discarded file still leaves
    // SaveShaderCache a place to write.
    m_cachePath = path;
    m_cacheLoads = 0;
    auto file = std::make_unique<FileAbstractor>();
    if (!file->Open(path, FileAbstractor::kRead))
        return true;
    CacheFileStream in(*file);
    // Anything that does not read as this renderer's cache is thrown away;
    // the start-up save writes a new one.
    const auto discard = [&](const char* why) {
        Zel::LogWarning("RenderMaterialManager::LoadShaderCache> %s: %s; the cache is rebuilt.", path.c_str(), why);
        // Closed and released before the delete, as some platforms do not remove an open file. The
        // stream still refers to the released object, which is why every use of discard returns at
        // once.
        file->Close();
        file.reset();
        m_table.clear();
        FileAbstractor::DeleteFile(path);
        return false;
    };
    uint32_t magic = 0, version = 0;
    if (!in.U32BE(magic) || !in.U32BE(version) || magic != kCacheFileMagic || version != kCacheFileVersion)
        return discard("not a shader cache of this version");
    std::string key;
    if (!in.String(key) || key != MakeShaderCacheKey())
        return discard("written for another renderer");
    uint32_t blockMagic = 0, count = 0, endWord = 0;
    if (!in.U32BE(blockMagic) || !in.U32BE(count) || !in.U32BE(endWord) || blockMagic != kCacheBlockMagic)
        return discard("bad block header");
    // The block's end bounds every entry; an end past the file is damage.
    const uint64_t end = endWord;
    if (end > in.Size() || end < in.Tell())
        return discard("block end outside the file");
    if (count == 0) {
        file->Close();
        return true;
    }
    AllocateTable();
    const DrawMethodOptions current = DrawMethodOptionsNow();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t lead = 0, lead2 = 0, entryMagic = 0, trailA = 0, trailB = 0;
        std::string materialName, programName, formatName, kindName;
        if (!in.U32BE(lead) || !in.U32BE(lead2) || !in.U32BE(entryMagic) || entryMagic != kCacheEntryMagic)
            return discard("bad entry");
        if (!in.String(materialName) || !in.String(programName) || !in.String(formatName) || !in.String(kindName) ||
            !in.U32BE(trailA) || !in.U32BE(trailB))
            return discard("entry cut short");
        // Looked up by its text: a damaged name is never interned.
        const auto named = m_entries.find(materialName);
        BaseMaterial* const material = named != m_entries.end() ? named->second.material : nullptr;
        if (!material)
            return discard("entry of an unknown material");
        const int32_t format = CacheFormatPosition(formatName);
        VertexDecl* decl = format >= 0 ? GetVertexDecl(VertexFormatKeys()[size_t(format)]) : nullptr;
        if (!decl)
            return discard("entry of an unknown vertex format");
        const int32_t kind = DrawMethodRegistry::IndexOf(kindName.c_str());
        uint64_t next = 0;
        if (!in.U64LE(next))
            return discard("entry cut short");
        // The next entry lies past what was read and inside the block.
        if (next <= in.Tell() || next > end)
            return discard("entry offset outside the block");
        ProgramDescription description;
        const bool good = ReadProgramDescription(in, description) && in.Tell() <= next;
        bool loaded = false;
        if (good && kind >= 0 && IsCompatible(description.options, current, DrawMethodRegistry::RolesOf(kind))) {
            MaterialShaderGroup* group = material->GetShaderGroup();
            // Starts with the file placed right behind the description, because the stream and the
            // file share one position.
            loaded = group && group->LoadProgramFromCache(programName.c_str(), *decl, kind, description, *file);
        }
        if (loaded) {
            // A flag already set means the file holds this program twice. The entry still counts
            // as loaded, but the file is marked dirty.
            uint8_t& flag = m_table[TableIndex(material->GetMaterialIndex(), format, kind)];
            if (flag)
                m_cacheDirty = true;
            flag = 1;
            ++m_cacheLoads;
        } else {
            m_cacheDirty = true;
        }
        // Goes to the stored offset, not to where reading stopped, so a skipped entry does not
        // disturb the next one. That offset was checked to lie ahead, so the loop moves forward
        // even in a damaged file.
        if (!in.Seek(next))
            return discard("entry offset outside the file");
    }
    file->Close();
    return true;
}

// With discard set, a dirty file is deleted and its flags dropped, so the walk below writes the
// programs again. Otherwise new entries go behind the old block end. A file with a wrong magic,
// another key or a bad block header is left as it is and gives false.
bool RenderMaterialManager::SaveShaderCache(bool discard)
{
    if (discard && m_cacheDirty) {
        m_table.clear();
        if (!m_cachePath.empty())
            FileAbstractor::DeleteFile(m_cachePath);
        m_cacheDirty = false;
    }
    if (m_cachePath.empty())
        return true;
    FileAbstractor file;
    // Made where it is missing (its folder first when that is missing too):
    // a cache thrown away at the load leaves no file.
    if (!file.Open(m_cachePath, FileAbstractor::kUpdateOrCreate)) {
        const size_t slash = m_cachePath.rfind('/');
        if (slash != std::string::npos && slash > 0)
            FileAbstractor::CreateDirectories(m_cachePath.substr(0, slash));
        if (!file.Open(m_cachePath, FileAbstractor::kUpdateOrCreate))
            return false;
    }
    CacheFileStream io(file);
    const std::string key = MakeShaderCacheKey();
    uint64_t block = 0;
    uint32_t count = 0;
    bool fresh = true;
    // Magic and version take 8 bytes, so a newly created, empty file skips these checks and is
    // started fresh.
    if (io.Size() >= 9) {
        uint32_t magic = 0, version = 0;
        if (!io.U32BE(magic) || magic != kCacheFileMagic)
            return false;
        // The result needs no test: a failed read sets version to 0, which does not match.
        io.U32BE(version);
        if (version == kCacheFileVersion) {
            std::string stored;
            if (!io.String(stored) || stored != key)
                return false;
            block = io.Tell();
            uint32_t blockMagic = 0, endWord = 0;
            if (!io.U32BE(blockMagic) || blockMagic != kCacheBlockMagic || !io.U32BE(count) || !io.U32BE(endWord))
                return false;
            // An end outside the file cannot be appended to: the file starts
            // again, as one of another version would.
            if (endWord >= block + 12 && endWord <= io.Size() && io.Seek(endWord)) {
                fresh = false;
            } else {
                // The old entries are about to be written over; with their flags still set, their
                // programs would be skipped below.
                m_table.clear();
            }
        } else {
            m_table.clear();
        }
    }
    if (fresh) {
        io.Seek(0);
        io.PutU32BE(kCacheFileMagic);
        io.PutU32BE(kCacheFileVersion);
        io.PutString(key);
        block = io.Tell();
        io.PutU32BE(kCacheBlockMagic);
        io.PutU32BE(0);
        // An empty block ends right behind its own three words. With the key ":::" the block
        // starts at 4 + 4 + 4 + 3 + 1 = 16, so the end word is 28.
        io.PutU32BE(uint32_t(block + 12));
        count = 0;
    }
    AllocateTable();
    m_cacheWrites = 0;
    const std::vector<Zel::PString>& formats = VertexFormatKeys();
    // Looked up once a save, not once a material: most materials hold no
    // program, and the walk below visits every format and kind of each.
    std::vector<VertexDecl*> decls;
    // Null results are kept, so that a position in decls is also the position in formats and in
    // the table.
    for (size_t f = 0; f < formats.size() && f < m_tableFormats; ++f)
        decls.push_back(GetVertexDecl(formats[f]));
    for (auto& [name, entry] : m_entries) {
        MaterialShaderGroup* group = entry.material->GetShaderGroup();
        if (!group || group->GetProgramCount() == 0)
            continue;
        for (size_t f = 0; f < decls.size(); ++f) {
            VertexDecl* decl = decls[f];
            if (!decl)
                continue;
            for (int32_t kind = 0; kind < kKinds; ++kind) {
                uint8_t& flag = m_table[TableIndex(entry.material->GetMaterialIndex(), int32_t(f), kind)];
                GLSLProgram* program = flag ? nullptr : group->GetProgram(*decl, kind);
                if (!program)
                    continue;
                const uint64_t start = io.Tell();
                io.PutU32BE(0);
                io.PutU32BE(kCacheEntryLead);
                io.PutU32BE(kCacheEntryMagic);
                io.PutString(entry.name.TextOrEmpty());
                io.PutString(program->GetName());
                io.PutString(formats[f].TextOrEmpty());
                io.PutString(DrawMethodRegistry::NameOf(kind));
                io.PutU32BE(kCacheEntryTrailA);
                io.PutU32BE(kCacheEntryTrailB);
                const uint64_t nextAt = io.Tell();
                // Holds the place for the next entry's offset, known only after the program data
                // is written. A 0 left here would be refused on loading.
                io.PutU64LE(0);
                bool written = false;
                if (const ProgramDescription* d = program->GetProgramDescription()) {
                    WriteProgramDescription(io, *d);
                    written = program->SaveToCache(file);
                }
                if (written) {
                    const uint64_t after = io.Tell();
                    io.Seek(nextAt);
                    io.PutU64LE(after);
                    io.Seek(after);
                    flag = 1;
                    ++count;
                    ++m_cacheWrites;
                } else {
                    // The next entry overwrites the partial one. If none follows, the block ends
                    // at start and the leftover bytes lie outside it.
                    io.Seek(start);
                }
            }
        }
    }
    // Comes last: until then the header gives the earlier count and end, so appended entries join
    // the block only here.
    if (m_cacheWrites > 0 || fresh) {
        const uint64_t end = io.Tell();
        io.Seek(block);
        io.PutU32BE(kCacheBlockMagic);
        io.PutU32BE(count);
        io.PutU32BE(uint32_t(end));
        io.Seek(end);
    }
    file.Close();
    return true;
}

} // namespace E2
