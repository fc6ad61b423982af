/*
 * Runs the validators that a tag definition names on a tag held by a container, and reports
 * through the data manager's error handler. CollectValidators has to run first: it resolves the
 * names under "validation" through TagValidatorTable and stores each function beside its
 * parameters. RunValidators then calls those pairs in order and combines their results. A
 * validator here returns false when its check fails, and several do so without a finding when the
 * value is empty. Tags reach the manager, the asset's files, meshes and neighbouring tags through
 * their owner.
 */
#include "tags/NIMTag.h"

#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "filters/KOBMatchListFilter.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshData.h"
#include "text/CXString.h"

#include <cfloat>
#include <cstdlib>
#include <iterator>
#include <map>
#include <cstring>
#include <string>
#include <vector>

namespace NIMLib {

// The numbers of a value: pieces ended by spaces and commas (and the end),
// each read as a decimal prefix; so never empty.
std::vector<float> ParseNumberList(const Zel::PString& value)
{
    std::vector<float> numbers;
    std::string piece;
    for (const char* c = value.TextOrEmpty();; ++c) {
        if (*c == ' ' || *c == ',' || *c == 0) {
            // An empty piece converts to 0 and still counts, so two separators in a row add an
            // entry. A piece with trailing text keeps its leading number: "12abc" gives 12.
            numbers.push_back(std::strtof(piece.c_str(), nullptr));
            piece.clear();
            if (*c == 0)
                break;
        } else {
            piece.push_back(*c);
        }
    }
    return numbers;
}

namespace {

// Tested before a value is parsed, because ParseNumberList turns an empty value into a single 0
// that could not be told from a real one.
bool IsEmpty(const Tag& tag)
{
    return tag.GetValue().Length() == 0;
}

// Dereferences the handler, which is null for a tag without an owner or whose owner has no
// manager. A tag must therefore be attached to a managed container before anything reports on it.
ErrorHandler& Errors(const Tag& tag)
{
    return *tag.GetErrorHandler();
}

// The comparison is strict: a build exactly at the limit is not below it and gets the newer rule.
bool BuildBelow(const Tag& tag, int32_t hundredths)
{
    return Container::BuildHundredths(tag.GetDataManager()->GetBuild()) < hundredths;
}

bool FileExistsInAsset(const Tag& tag, const std::string& path)
{
    // Without an accessor the file counts as missing.
    CXAutoReference<HolvarAssetAccessor> accessor = tag.GetDataManager()->GetAccessor();
    return accessor && accessor->FileExists(KOBCanonicalPath(path.c_str(), false));
}

// Replaces the extension of the last path component, or appends one.
std::string WithExtension(const std::string& path, const char* extension)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // The dot must come after the last slash, or it belongs to a folder name. With ".gs",
    // "a/file.txt" becomes "a/file.gs", while "dir.x/file" becomes "dir.x/file.gs".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + extension;
    return path + extension;
}

bool FileExists(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    if (FileExistsInAsset(tag, tag.GetValue().Text()))
        return true;
    // The build only changes the severity; a missing file fails the validator in both cases.
    ReportFinding(Errors(tag), BuildBelow(tag, 340) ? FindingWarning : FindingError, "$nim_val_file_dne",
                  {{"$(FILE)", tag.GetValue().Text()}}, &tag, nullptr);
    return false;
}

bool ScriptFileExists(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    const std::string value(tag.GetValue().Text());
    // A value starting with a slash is accepted without a lookup. Reading front() relies on the
    // empty test above.
    if (value.front() == '/')
        return true;
    // The value's own extension is not used: "main.txt" is looked up as "main.gse" and then as
    // "main.gs".
    if (FileExistsInAsset(tag, WithExtension(value, ".gse")) || FileExistsInAsset(tag, WithExtension(value, ".gs")))
        return true;
    ReportFinding(Errors(tag), FindingError, "$nim_val_scriptfiledne", {{"$(FILE)", value.c_str()}}, &tag, nullptr);
    return false;
}

// Leaves size untouched and returns false when the definition gives no "size"; ArraySize and
// ArrayMaxSize then fail without a finding. A "size" that is no number reads as 0.
bool ReadSize(const TagContainer& parameters, int32_t& size)
{
    static const Zel::PString sizeName("size");
    if (!parameters.IsAssigned() || !parameters.HasTag(sizeName))
        return false;
    size = std::atoi(parameters.GetString(sizeName).TextOrEmpty());
    return true;
}

bool ArraySize(Tag& tag, const TagContainer& parameters)
{
    int32_t size = 0;
    return ReadSize(parameters, size) && tag.CheckArraySize(size);
}

bool ArrayMaxSize(Tag& tag, const TagContainer& parameters)
{
    int32_t size = 0;
    return ReadSize(parameters, size) && tag.CheckArrayMaxSize(size);
}

bool NotZero(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    // Text that is no number parses to 0, so it is reported here as well. The first zero ends the
    // check, which keeps it to one finding per value.
    for (float x : ParseNumberList(tag.GetValue())) {
        if (x == 0.0f) {
            ReportFinding(Errors(tag), FindingError, "$nim_val_notzero", {{"$(TAG_NAME)", tag.GetName().Text()}}, &tag,
                          nullptr);
            return false;
        }
    }
    return true;
}

bool Positive(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    for (float x : ParseNumberList(tag.GetValue())) {
        // Only numbers below zero fail; zero itself passes.
        if (x < 0.0f) {
            ReportFinding(Errors(tag), FindingError, "$nim_val_notpositive", {{"$(TAG_NAME)", tag.GetName().Text()}},
                          &tag, nullptr);
            return false;
        }
    }
    return true;
}

bool InRange(Tag& tag, const TagContainer& parameters)
{
    static const Zel::PString minName("min"), maxName("max");
    if (IsEmpty(tag))
        return false;
    // A bound that is not given does not limit the value.
    const auto bound = [&parameters](const Zel::PString& name, float missing) {
        return parameters.IsAssigned() && parameters.HasTag(name)
                   ? std::strtof(parameters.GetString(name).TextOrEmpty(), nullptr)
                   : missing;
    };
    const float low = bound(minName, -FLT_MAX), high = bound(maxName, FLT_MAX);
    const std::vector<float> numbers = ParseNumberList(tag.GetValue());
    for (float x : numbers) {
        // The bounds themselves are allowed.
        if (x < low || x > high) {
            CXTextBuilder all;
            // The finding shows the whole parsed list and not just the number that failed: with
            // max 100, "5,200" is shown as "5.000000, 200.000000".
            for (size_t i = 0; i < numbers.size(); ++i)
                all.AppendFormat(i == 0 ? "%f" : ", %f", double(numbers[i]));
            ReportFinding(Errors(tag), FindingError, "$nim_val_notwithinrange",
                          {{"$(TAG_NAME)", tag.GetName().Text()},
                           {"$(MIN)", CXString::Format("%.2f", double(low)).Text()},
                           {"$(MAX)", CXString::Format("%.2f", double(high)).Text()},
                           {"$(VALUE)", all.Text()}},
                          &tag, nullptr);
            return false;
        }
    }
    return true;
}

bool NotTraincar(Tag& tag, const TagContainer&)
{
    static const Zel::PString kind("kind"), traincar("traincar");
    // Reads "kind" from the source soup of the container that directly holds the tag; a tag with
    // no owner passes.
    if (!tag.GetOwner() || tag.GetOwner()->GetSourceSoup().GetString(kind) != traincar)
        return true;
    // Passes null where the other validators pass the tag, so the finding names the tag only
    // through its text.
    ReportFinding(Errors(tag), FindingError, "$nim_val_not_type",
                  {{"$(TAG_NAME)", tag.GetName().Text()}, {"$(KIND)", "traincar"}}, nullptr, nullptr);
    return false;
}

bool NeedCollateMeshes(Tag& tag, const TagContainer&)
{
    static const Zel::PString collate("collate-meshes");
    // It is enough that the owner holds a tag of this name; its value is not looked at.
    if (tag.GetOwner()) {
        for (const Tag* held : tag.GetOwner()->GetTags()) {
            if (held->GetName() == collate)
                return true;
        }
    }
    ReportFinding(Errors(tag), FindingError, "$nim_val_nocollatemeshes",
                  {{"$(TAG_0)", tag.GetName().Text()}, {"$(TAG_1)", "collate-meshes"}}, &tag, nullptr);
    return false;
}

bool TrackSideType(Tag& tag, const TagContainer&)
{
    static const Zel::PString type("type"), trackside("trackside");
    if (tag.GetOwner()) {
        for (Tag* held : tag.GetOwner()->GetTags()) {
            if (held->GetName() != type)
                continue;
            // The first "type" tag decides, and later ones are not examined. On a mismatch the
            // finding is attached to that "type" tag; when there is none, it is attached to the
            // tag being validated.
            if (held->GetValue() == trackside)
                return true;
            ReportFinding(Errors(tag), FindingError, "$nim_val_wrongtype",
                          {{"$(TAG_0)", "type"}, {"$(KIND)", "trackside"}, {"$(TAG_1)", tag.GetValue().TextOrEmpty()}},
                          held, nullptr);
            return false;
        }
    }
    ReportFinding(Errors(tag), FindingError, "$nim_val_notype",
                  {{"$(TAG_0)", tag.GetName().TextOrEmpty()}, {"$(TAG_1)", "type"}, {"$(KIND)", "trackside"}}, &tag,
                  nullptr);
    return false;
}

// A tag named after the container that holds it.
bool NotOwnParent(Tag& tag, const TagContainer&)
{
    // Compares names, not values. A tag without an owner has no container to clash with and
    // passes.
    if (!tag.GetOwner() || tag.GetName() != tag.GetOwner()->GetName())
        return true;
    ReportFinding(Errors(tag), FindingError, "$nim_val_notownparent", {}, &tag, nullptr);
    return false;
}

// The container two levels above the one holding the tag, or null when the
// tag is not that deep.
const Container* Grandparent(const Tag& tag)
{
    const Container* owner = tag.GetOwner();
    // For a tag held by C, where C lies in B and B in A, this gives A. A missing level at any step
    // gives null.
    return owner && owner->GetParent() ? owner->GetParent()->GetParent() : nullptr;
}

// Accepts the value only if it equals an attachment point in the first level of detail of the mesh
// registered for the container two levels up. When no mesh is found for that container, the check
// fails without a finding.
bool MustBeOwnParent(Tag& tag, const TagContainer&)
{
    const Container* g = Grandparent(tag);
    MeshData* mesh = g ? tag.GetDataManager()->FindMesh(g) : nullptr;
    if (!mesh)
        return false;
    MeshLodInfo lod;
    // A mesh entry without loaded geometry or without a level of detail offers no points, so it
    // ends in the same finding as an unknown point.
    if (mesh->GetMesh() && mesh->GetMesh()->GetFirstLod(lod)) {
        for (const Zel::PString& point : lod.attachmentPoints) {
            if (point == tag.GetValue())
                return true;
        }
    }
    ReportFinding(Errors(tag), FindingError, "$nim_val_mustbeownparent",
                  {{"$(ATT)", tag.GetValue().TextOrEmpty()}, {"$(MESH)", mesh->GetPath().Text()}}, &tag, nullptr);
    return false;
}

// Treats the value as a list of light numbers, each of which must be the name of a child of the
// "lights" container. That container is searched for among the children of the container two
// levels above the tag's owner's own level, as Grandparent finds it.
bool MustBeInLightContainer(Tag& tag, const TagContainer&)
{
    static const Zel::PString lights("lights");
    const Container* g = Grandparent(tag);
    // A tag not that deep has no container to refer to.
    if (!g)
        return false;
    const Container* lightContainer = nullptr;
    {
        for (const Container* child : g->GetChildren()) {
            if (child->GetName() == lights) {
                lightContainer = child;
                break;
            }
        }
    }
    if (!lightContainer) {
        ReportFinding(Errors(tag), FindingError, "$nim_val_musthavealightcontainer", {}, &tag, nullptr);
        return false;
    }
    bool all = true;
    std::string piece;
    for (const char* c = tag.GetValue().TextOrEmpty();; ++c) {
        if (*c == ' ' || *c == ',' || *c == 0) {
            // Going through an integer normalises the spelling before names are compared: "01"
            // matches a light named "1". An empty piece becomes "0".
            const int32_t k = std::atoi(piece.c_str());
            const std::string name = std::to_string(k);
            bool found = false;
            for (const Container* light : lightContainer->GetChildren())
                found = found || name == light->GetName().TextOrEmpty();
            // The loop goes on after a miss, so each number without a light gets its own finding.
            if (!found) {
                ReportFinding(Errors(tag), FindingError, "$nim_val_mustbeinlightcontainer", {{"$(NUM)", name.c_str()}},
                              &tag, nullptr);
                all = false;
            }
            piece.clear();
            if (*c == 0)
                break;
        } else {
            piece.push_back(*c);
        }
    }
    return all;
}

bool MustBePaired(Tag& tag, const TagContainer& parameters)
{
    // The parameters named "0" and "1" hold the names of the two tags that must occur together.
    static const Zel::PString initialCount("initial-count"), zero("0"), first("0"), second("1");
    // An "initial-count" of exactly "0" is exempt and needs no partner. The comparison is on text,
    // so "00" is not exempt.
    if (tag.GetName() == initialCount && tag.GetValue() == zero)
        return true;
    const Zel::PString a = parameters.IsAssigned() ? parameters.GetString(first) : Zel::PString();
    const Zel::PString b = parameters.IsAssigned() ? parameters.GetString(second) : Zel::PString();
    bool haveA = false, haveB = false;
    if (tag.GetOwner()) {
        for (const Tag* held : tag.GetOwner()->GetTags()) {
            haveA = haveA || held->GetName() == a;
            haveB = haveB || held->GetName() == b;
        }
    }
    // The two tests are independent, and each finding puts the missing tag in $(TAG_1) and its
    // partner in $(TAG_0). If both are absent, two findings are reported.
    if (!haveA)
        ReportFinding(Errors(tag), FindingError, "$nim_val_mustbepaired",
                      {{"$(TAG_0)", b.TextOrEmpty()}, {"$(TAG_1)", a.TextOrEmpty()}}, &tag, nullptr);
    if (!haveB)
        ReportFinding(Errors(tag), FindingError, "$nim_val_mustbepaired",
                      {{"$(TAG_0)", a.TextOrEmpty()}, {"$(TAG_1)", b.TextOrEmpty()}}, &tag, nullptr);
    return haveA && haveB;
}

// Numbers and ranges ("10-20,25"), at most 20000 numbers in all, none twice.
bool RunningNumberList(Tag& tag, const TagContainer&)
{
    constexpr int64_t kLimit = 20000;
    constexpr size_t kMaxDigits = 8;
    const char* value = tag.GetValue().TextOrEmpty();
    std::map<int64_t, int64_t> ranges; // lo -> hi, never overlapping
    // The variable a holds the lower end of a range whose upper end is still to come, or -1 when
    // none is pending; n is the total of numbers accepted so far. For "10-20,25", the dash sets a
    // to 10, the comma stores 10 to 20 and makes n 11, and the end stores 25 and makes n 12.
    int64_t a = -1, n = 0;
    size_t start = 0;
    bool started = false;
    const auto fail = [&tag](const char* key, std::initializer_list<FindingField> fields) {
        ReportFinding(Errors(tag), FindingError, key, fields, &tag, nullptr);
        return false;
    };
    const auto overlaps = [&ranges](int64_t lo, int64_t hi) {
        // Stored ranges never overlap, so the last one starting at or before hi also reaches
        // furthest, and checking it alone is enough. With 10 to 20 stored, a query for 15 to 30
        // finds that range, and 20 >= 15 means an overlap.
        auto it = ranges.upper_bound(hi);
        return it != ranges.begin() && std::prev(it)->second >= lo;
    };
    for (size_t i = 0;; ++i) {
        const char c = value[i];
        if (!started) {
            start = i;
            started = true;
        }
        // Digits are only checked here; the number is converted when a comma, a dash or the end
        // closes it.
        if (c != ',' && c != '-' && c != 0) {
            if (c < '0' || c > '9') {
                const char text[2] = {c, 0};
                return fail("$nim_running_number_invalid_character", {{"$(CHAR)", text}});
            }
            if (n > kLimit)
                return fail("$nim_running_number_set_too_large", {});
            continue;
        }
        const std::string index = std::to_string(start);
        const size_t length = i - start;
        // Catches doubled separators, a trailing comma, an unfinished range such as "10-" and an
        // empty value. The index is the zero-based offset in the value: "10,,20" reports 3.
        if (length == 0)
            return fail("$nim_running_number_num_missing", {{"$(INDEX)", index.c_str()}});
        // The limit counts digits, leading zeros included, and keeps the conversion and the sums
        // below far from overflowing 64 bits.
        if (length > kMaxDigits)
            return fail("$nim_running_number_num_too_large", {{"$(INDEX)", index.c_str()}});
        const int64_t v = std::strtoll(std::string(value + start, length).c_str(), nullptr, 10);
        if (a >= 0) {
            const std::string from = std::to_string(a), to = std::to_string(v);
            // The upper end must be greater than the lower, so "5-5" is refused as well as "9-5".
            if (a >= v)
                return fail("$nim_running_number_invalid_range",
                            {{"$(INDEX)", index.c_str()}, {"$(FROM)", from.c_str()}, {"$(TO)", to.c_str()}});
            if (overlaps(a, v))
                return fail("$nim_running_number_duplicate_range",
                            {{"$(INDEX)", index.c_str()}, {"$(FROM)", from.c_str()}, {"$(TO)", to.c_str()}});
            // Stored only after the overlap test, which keeps the ranges disjoint as overlaps()
            // requires.
            ranges[a] = v;
            n += v - a + 1;
            a = -1;
        } else if (c == '-') {
            a = v;
        } else {
            if (overlaps(v, v)) {
                const std::string number = std::to_string(v);
                return fail("$nim_running_number_duplicate",
                            {{"$(INDEX)", index.c_str()}, {"$(NUMBER)", number.c_str()}});
            }
            ranges[v] = v;
            n += 1;
        }
        // Checked after each number or range is added: "0-19999" counts 20000 and passes, while
        // "0-20000" counts 20001 and fails.
        if (n > kLimit)
            return fail("$nim_running_number_set_too_large", {});
        if (c == 0)
            return true;
        started = false;
    }
}

bool CategoryClass(Tag& tag, const TagContainer&)
{
    // A match is the failing case here: values that match the pattern are reported as obsolete, as
    // a warning for builds below 380 and as an error from there on.
    if (!KOBMatchListPattern(tag.GetValue().TextOrEmpty(), "ZX"))
        return true;
    ReportFinding(Errors(tag), BuildBelow(tag, 380) ? FindingWarning : FindingError,
                  "$nim_val_hueloft_category_obsolete", {}, &tag, nullptr);
    return false;
}

} // namespace

Tag::Tag(int32_t index, Container* owner, const Zel::PString& name) : ConfigTag(name), m_index(index), m_owner(owner) {}

// Reads the owner to reach the manager and unregister, so the owner must still be alive when a tag
// is destroyed.
Tag::~Tag()
{
    if (m_owner && m_owner->GetDataManager())
        m_owner->GetDataManager()->UnregisterTag(this);
    m_owner = nullptr;
}

Zel::PString Tag::GetContainerName() const
{
    if (!m_owner)
        return Zel::PString();
    // The saving name takes precedence; the plain name is used only when the saving name is empty.
    return m_owner->GetSavingName().Length() != 0 ? m_owner->GetSavingName() : m_owner->GetName();
}

DataManager* Tag::GetDataManager() const
{
    return m_owner ? m_owner->GetDataManager() : nullptr;
}

// Null as soon as a link is missing, whether the owner or its manager; Errors relies on it not
// being null.
ErrorHandler* Tag::GetErrorHandler() const
{
    DataManager* manager = GetDataManager();
    return manager ? &manager->GetErrors() : nullptr;
}

// Appends to the two lists without clearing them, so a second call with the same definition would
// make each validator run twice. Names that are not in the table are skipped silently, whereas
// ConfigTag::Validate returns false for them.
void Tag::CollectValidators(const TagContainer& definition)
{
    static const Zel::PString validation("validation");
    if (!definition.IsAssigned() || !definition.HasTag(validation))
        return;
    const TagContainer validators = definition.GetSoup(validation);
    const uint64_t count = validators.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = validators.GetTagName(i);
        for (const TagValidatorEntry& entry : TagValidatorTable()) {
            if (entry.name == name) {
                // Function and parameters are pushed together because RunValidators pairs them by
                // index. The parameters are fetched by position, so a name listed twice keeps its
                // own set for each occurrence.
                m_validators.push_back(entry.function);
                m_validatorParams.push_back(validators.GetSoupAt(i));
            }
        }
    }
}

// Keeps going after a failure so that the remaining validators can report too. A tag with no
// collected validators passes.
bool Tag::RunValidators()
{
    bool passed = true;
    for (size_t i = 0; i < m_validators.size(); ++i) {
        if (!m_validators[i](*this, m_validatorParams[i]))
            passed = false;
    }
    return passed;
}

// Only warns: the result is true on every path, so a null KUID never fails the tag. Tags directly
// inside a container named "obsolete-table" are not checked at all.
bool Tag::WarnIfNullKUID()
{
    static const Zel::PString obsoleteTable("obsolete-table");
    if (m_owner && m_owner->GetName() == obsoleteTable)
        return true;
    if (KUID::Parse(m_value.TextOrEmpty(), false).IsNull())
        ReportFinding(Errors(*this), FindingWarning, "$nim_val_nullkuidwarn", {{"$(TAG_NAME)", m_name.TextOrEmpty()}},
                      this, nullptr);
    return true;
}

bool Tag::CheckArraySize(int32_t size)
{
    if (IsEmpty(*this))
        return false;
    // Builds below 349 are not held to the size. The empty test comes first, so an empty value
    // fails for those builds too.
    if (BuildBelow(*this, 349))
        return true;
    const size_t count = ParseNumberList(m_value).size();
    // The count must match exactly: for size 3, "1,2,3" passes, and both "1,2" and "1,2,3,4" are
    // reported.
    if (count == size_t(size))
        return true;
    ReportFinding(Errors(*this), FindingError, "$nim_val_arraywrongsize",
                  {{"$(TAG_NAME)", m_name.Text()},
                   {"$(NUM_0)", CXString::Format("%d", size).Text()},
                   {"$(NUM_1)", CXString::Format("%zu", count).Text()}},
                  this, nullptr);
    return false;
}

bool Tag::CheckArrayMaxSize(int32_t size)
{
    if (IsEmpty(*this))
        return false;
    if (BuildBelow(*this, 349))
        return true;
    const size_t count = ParseNumberList(m_value).size();
    // Compared as signed numbers, so a negative maximum rejects any count; cast to size_t, it
    // would become a huge limit.
    if (int64_t(count) <= int64_t(size))
        return true;
    ReportFinding(Errors(*this), FindingError, "$nim_val_arraybeyondmax",
                  {{"$(TAG_NAME)", m_name.Text()},
                   {"$(MAX)", CXString::Format("%d", size).Text()},
                   {"$(FOUND)", CXString::Format("%zu", count).Text()}},
                  this, nullptr);
    return false;
}

// Maps the names used in definitions to their functions. A new validator has to be entered here
// before CollectValidators can find it, and each name should occur once, since every matching
// entry is collected. The table is created on first use and never freed.
const std::vector<TagValidatorEntry>& TagValidatorTable()
{
    static const std::vector<TagValidatorEntry>* table = new std::vector<TagValidatorEntry>{
        {Zel::PString("istracksidetype"), &TrackSideType},
        {Zel::PString("isnottraincar"), &NotTraincar},
        {Zel::PString("needcollatemeshes"), &NeedCollateMeshes},
        {Zel::PString("ispositive"), &Positive},
        {Zel::PString("isnotzero"), &NotZero},
        {Zel::PString("scriptfileexists"), &ScriptFileExists},
        {Zel::PString("fileexists"), &FileExists},
        {Zel::PString("range"), &InRange},
        {Zel::PString("arraysize"), &ArraySize},
        {Zel::PString("arraymaxsize"), &ArrayMaxSize},
        {Zel::PString("notownparent"), &NotOwnParent},
        {Zel::PString("mustbeownparent"), &MustBeOwnParent},
        {Zel::PString("mustbeinlightcontainer"), &MustBeInLightContainer},
        {Zel::PString("mustbepaired"), &MustBePaired},
        {Zel::PString("isvalidrunningnumberlist"), &RunningNumberList},
        {Zel::PString("isvalidcategoryclass"), &CategoryClass},
    };
    return *table;
}

} // namespace NIMLib
