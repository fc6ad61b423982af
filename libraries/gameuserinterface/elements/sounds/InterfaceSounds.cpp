/*
 * Reads lists of context, event and sound file, and starts the sound of the first entry that fits
 * a request. OpenConfig loads the text in bounded chunks, cuts it into lines and passes each to
 * AddLine, which appends an entry or logs the line. Play walks the entries in file order and gets
 * the manager from the owner on each match. The owner is kept as a plain pointer, so it must
 * outlive any later Play.
 */
#include "sounds/InterfaceSounds.h"

#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <string>

namespace InterfaceSoundsDetail {

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The folder of a path: everything before its last "/".
CXString Folder(const CXString& path)
{
    const std::string_view text = path.View();
    const size_t slash = text.find_last_of("/\\");
    if (slash == std::string_view::npos)
        return CXString("");
    return CXString::InitFromBytes(text.data(), slash);
}

CXString Join(const CXString& folder, const std::string& name)
{
    // Without a folder the name stands alone; the format below would put a slash in front of it.
    if (folder.Length() == 0)
        return CXString(name.c_str());
    return CXString::Format("%s/%s", folder.Text(), name.c_str());
}

} // namespace InterfaceSoundsDetail

InterfaceSounds::InterfaceSounds() = default;

InterfaceSounds::~InterfaceSounds() { Clear(); }

// Only the entries go; the owner and accessor stay set.
void InterfaceSounds::Clear() { m_entries.clear(); }

void InterfaceSounds::AddLine(const std::string& raw, const CXString& folder)
{
    using namespace InterfaceSoundsDetail;
    const std::string line = Trim(raw);
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        // Splits at each single space, so tabs do not separate words and a file name cannot
        // contain a space. Two spaces in a row produce an empty word: "A  b" becomes "A", "", "b",
        // which has the right count and is refused only by the checks for empty words.
        const size_t space = line.find(' ', start);
        words.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    const bool good = words.size() == 3 && !words[0].empty() && !words[1].empty() && !words[2].empty();
    if (!good) {
        const CXString text = CXString::Format("InterfaceSounds::OpenConfig(%s)> bad command", line.c_str());
        VoskLog::LogToCurrent(3, text.Text());
        return;
    }
    m_entries.push_back(Entry{Zel::PString(words[0].c_str()), Zel::PString(words[1].c_str()), Join(folder, words[2])});
}

void InterfaceSounds::OpenConfig(UISoundOwner* owner, HolvarAssetAccessor* accessor, const CXString& path)
{
    // Owner and accessor are replaced even if the file cannot be opened. Play uses the latest pair
    // for all entries, including those from earlier configurations.
    m_owner = owner;
    m_accessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    if (!accessor)
        return;
    std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
    if (!stream)
        return;
    std::string content;
    char buffer[4096];
    for (;;) {
        const uint64_t got = stream->ReadBytes(buffer, sizeof buffer);
        if (got == 0)
            break;
        // The chunk that would pass the limit is dropped whole, while the text gathered before it
        // is still parsed.
        if (content.size() + got > kMaxFileBytes) {
            VoskLog::LogToCurrent(3, CXString::Format("InterfaceSounds::OpenConfig(%s)> file too large; read no further",
                                                      path.Text())
                                         .Text());
            break;
        }
        content.append(buffer, size_t(got));
    }
    const CXString folder = InterfaceSoundsDetail::Folder(path);
    size_t start = 0;
    while (start <= content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = content.size();
        // Text ending in a line break stops here, so no empty last line reaches AddLine to be
        // logged. Without a final break, start becomes size + 1 and the loop condition ends it
        // instead.
        if (start == content.size())
            break;
        std::string line = content.substr(start, end - start);
        if (line.size() > kMaxLineBytes)
            line.resize(kMaxLineBytes);
        AddLine(line, folder);
        // CR LF is one line end.
        start = end + 1;
        // Otherwise each CR LF would yield an extra empty line, which AddLine logs as a bad
        // command.
        if (end < content.size() && content[end] == '\r' && start < content.size() && content[start] == '\n')
            ++start;
    }
}

// Order decides: a "*" line placed before a more specific one hides it. The first match also ends
// the search when no manager or sound is available; later entries are not tried.
std::shared_ptr<UISound> InterfaceSounds::Play(const Zel::PString& event, const Zel::PString& context, bool looping,
                                               bool fade, int32_t fadeMilliseconds)
{
    static const Zel::PString any("*");
    for (const Entry& entry : m_entries) {
        if (!(entry.context == context || entry.context == any))
            continue;
        if (!(entry.event == event || entry.event == any))
            continue;
        UISoundManager* manager = m_owner ? m_owner->GetSoundManager() : nullptr;
        if (!manager)
            return nullptr;
        std::shared_ptr<UISound> sound = manager->CreateSound(false, __FILE__, __LINE__);
        if (!sound)
            return nullptr;
        sound->SetSample(manager->GetSample(m_accessor.Get(), entry.path));
        sound->SetLooping(looping);
        // fadeMilliseconds has no effect unless fade is set.
        if (fade)
            sound->SetFadeIn(fadeMilliseconds);
        sound->Play();
        return sound;
    }
    return nullptr;
}

std::shared_ptr<UISound> InterfaceSounds::PlayByCode(const Zel::PString& event, uint32_t contextCode, bool looping,
                                                     bool fade, int32_t fadeMilliseconds)
{
    // Four characters at most, so the fifth byte stays zero and ends the string. 0x54494D45 gives
    // "TIME" and 0x41420000 gives "AB". A code of zero gives an empty context, which only "*"
    // entries can match, as AddLine refuses empty words.
    char text[5] = {};
    int32_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((contextCode >> shift) & 0xFF);
        if (!c)
            break;
        text[n++] = c;
    }
    return Play(event, Zel::PString(text), looping, fade, fadeMilliseconds);
}
