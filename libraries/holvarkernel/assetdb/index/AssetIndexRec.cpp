#include "index/AssetIndexRec.h"

#include "helpers/KOBTextHelpers.h"
#include "index/AssetCategoryCodes.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "index/KOBCodeList.h"
#include "kuid/KUIDSet.h"

#include <cstring>
#include <string>

namespace {

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string Text(const TagContainer& config, const char* name)
{
    const Zel::PString value = config.GetString(N(name));
    return value.Text() ? std::string(value.Text()) : std::string();
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return EqualsNoCaseCounted(a.data(), a.size(), b, std::strlen(b));
}

} // namespace

CXString AssetIndexRec::KeywordsFromText(const char* text)
{
    std::string out;
    bool separator = false;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (std::strchr("\t\n\r \"'(),|", *c)) {
            separator = !out.empty();
            continue;
        }
        if (separator)
            out.push_back(';');
        separator = false;
        out.push_back(char(FoldCase(uint8_t(*c))));
    }
    return CXString(out.data(), out.size());
}

bool AssetIndexRec::ReadFromConfig(const TagContainer& config, bool takeKUID, bool lockIndex)
{
    if (config.GetTagCount() == 0)
        return false;
    const KUID stated = config.GetAsKUID(N("kuid"), KUID::Null());
    if (takeKUID ? stated.IsNull() : stated != kuid)
        return false;

    AssetIndex* index = lockIndex ? &AssetIndex::Global() : nullptr;
    if (index)
        index->LockIndex();
    kuid = stated;

    const std::string codes = AssetCategoryCodes::Build(config);
    kindCodes = CXString(codes.data(), codes.size());

    const float version = AssetCategoryCodes::BuildVersion(config);
    std::string title = Text(config, "username");
    if (title.empty())
        title = Text(config, "name");
    if (title.empty())
        title = Text(config, "asset-filename");
    const bool hasBuild = config.HasTag(N("holvar-build"));
    if (!hasBuild || AssetCategoryCodes::BuildHundredths(config.GetFloat(N("holvar-build"), 0.0f)) < 290)
        for (char& c : title)
            if (c == '_')
                c = ' ';
    name = CXString(title.data(), title.size());

    const std::string keywordText = Text(config, "category-keyword");
    if (!keywordText.empty()) {
        std::string folded = keywordText;
        for (char& c : folded)
            c = char(FoldCase(uint8_t(c)));
        keywords = CXString(folded.data(), folded.size());
    } else {
        keywords = KeywordsFromText(Text(config, "company").c_str());
    }

    if (KOBCodeList::ContainsToken(codes, "SS"))
        relatedKUID = config.GetAsKUID(N("map-kuid"), KUID::Null());
    else if (KOBCodeList::ContainsToken(codes, "SG"))
        relatedKUID = config.GetAsKUID(N("parent-asset"), KUID::Null());
    else
        relatedKUID = KUID::Null();

    build = version;
    const std::string productType = Text(config, "product-type");
    if (EqualsNoCase(productType, "reskin"))
        status0 |= kFromReskin;
    else
        status0 &= uint8_t(~kFromReskin);
    status0 &= uint8_t(~(kInArchive | kInArchiveKnown));

    const bool secret = config.GetInt(N("secret"), 0) != 0;
    bool commit = true, edit = true, listing = true;
    const bool hasPrivileges = config.HasTag(N("privileges"));
    if (AssetCategoryCodes::BuildHundredths(version) < 250 && !hasPrivileges) {
        listing = !secret && !EqualsNoCase(productType, "template");
    } else {
        const TagContainer privileges = config.GetSoup(N("privileges"));
        if (status1 & kBuiltIn) {
            commit = privileges.GetInt(N("permit-commit"), 1) != 0;
            edit = privileges.GetInt(N("permit-edit"), 1) != 0;
        }
        listing = privileges.GetInt(N("permit-listing"), 1) != 0;
        if (config.HasTag(N("secret")))
            listing = !secret;
    }
    status2 = uint8_t(status2 & ~(kCommitPrivilege | kEditPrivilege | kListingPrivilege));
    status2 |=
        uint8_t((commit ? kCommitPrivilege : 0) | (edit ? kEditPrivilege : 0) | (listing ? kListingPrivilege : 0));
    if (status1 & kInBaseContentSet) {
        status2 &= uint8_t(~kCommitPrivilege);
        localPath = Zel::String();
        changeSignature = 0;
    }

    KUIDSet groups;
    if (AssetCategoryCodes::BuildHundredths(version) > 349) {
        const TagContainer members = config.GetSoup(N("member-of-groups"));
        for (uint64_t i = 0; i < members.GetTagCount(); ++i) {
            const KUID group = members.GetAsKUID(members.GetTagName(i), KUID::Null());
            if (!group.IsNull())
                groups.Insert(group);
        }
    }
    if (groups.IsEmpty())
        AssetCategoryCodes::AddImplicitGroups(config, groups);
    if (index)
        index->UnlockIndex();
    AssetRelationTable::Groups().SetRelations(kuid, groups);
    return true;
}
