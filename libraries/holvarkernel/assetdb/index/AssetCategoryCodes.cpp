#include "index/AssetCategoryCodes.h"

#include "index/AssetIndexRec.h"

#include "index/KOBCodeList.h"
#include "kuid/KUIDSet.h"
#include "math/CXBuildHundredths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct ClassRow
{
    const char* kind; // "" matches every kind
    const char* classes;
    const char* codes;
};

// Table A, first matching row wins.
const ClassRow kClassRows[] = {
    {"traincar", "AA;AC;AD", "TR;TV;LOC;ELEC"},
    {"traincar", "AE;AG;AM", "TR;TV;LOC;OTHR"},
    {"traincar", "AH;AL", "TR;TV;LOC;DIES"},
    {"traincar", "AS", "TR;TV;TDR"},
    {"traincar", "AT", "TR;TV;LOC;STEM"},
    {"buildable", "BB", "BD;BDB;FIXD"},
    {"scenery", "BC", "BD;COM"},
    {"scenery", "BH", "BD;RES"},
    {"scenery", "BI", "BD;IND;NACT"},
    {"industry", "BIN", "BD;IND;ACTV"},
    {"scenery", "BPN", "BD;STA;NACT"},
    {"industry", "BPF", "BD;STA;ACTV"},
    {"scenery", "BR", "BD;RRD"},
    {"scenery", "BS", "BD;SPC"},
    {"scenery", "BU", "BD;UTL"},
    {"scenery", "BT", "RD;ACC"},
    {"traincar", "CB;CC", "TR;TV;CAB"},
    {"environment", "ES", "TX;ENV;SKYS"},
    {"water2", "EW", "TX;ENV;AQUA;?EW"},
    {"", "FT;FC;FF;FO;FS", "FL;SCEN"},
    {"groundtexture", "GA;GL;GS", "TX;ENV;GRND"},
    {"mesh", "HM", "CMP;MESH"},
    {"product", "IC", "CY;CON"},
    {"product", "IP", "CY;PAX"},
    {"product", "IB", "CY;BKL"},
    {"product", "IL", "CY;LIQ"},
    {"texture", "JC;JI;JO;JP", "TX;NEV"},
    {"texture-group", "JO", "TX;NEV;TXGRP"},
    {"traincar", "LT", "TR;TV;TRM"},
    {"traincar", "LS", "TR;TV;LTR"},
    {"traincar", "LM", "TR;TV;MNR"},
    {"traincar", "MA;MC;MD;ME;MF;MI;MT;MP;MS;MX;MW", "TR;TV;MNT"},
    {"traincar", "MB;XG;XGB;XGC;XGE;XGR;XGS;XHC;XHB;XHE;XHR;XHS;XHT;XGT", "TR;TV;FRT;HOPP"},
    {"", "OA", "FA"},
    {"", "OH", "PP"},
    {"drivercharacter", "OHD", "DR"},
    {"traincar", "PA;PC;PD;PO", "TR;TV;PAX;SEAT"},
    {"traincar", "PB;PM", "TR;TV;PAX;MAIL"},
    {"traincar", "PS;PP;PL;PH;PR;PU;PV;PX", "TR;TV;PAX;OTHR"},
    {"traincar", "RA;RC", "TR;TV;RCR;ELEC"},
    {"traincar", "RD;RH;RP", "TR;TV;RCR;DIES"},
    {"traincar", "RS", "TR;TV;RCR;STEM"},
    {"track", "SF", "SY;FNC;SPLN"},
    {"track", "SP", "SY;SPLN"},
    {"track", "SR", "RD;SPLN"},
    {"track", "SS", "SY;PWL;SPLN"},
    {"track", "SV", "FL;SPLN"},
    {"bridge", "TB", "TK;BRG"},
    {"bridge", "TT", "TK;TUN"},
    {"bridge", "TR", "TK;RLS"},
    {"track", "TR", "TK;RLS"},
    {"procedural-track", "TR", "TK;RLS"},
    {"spline", "SP", "RD;SPLN"},
    {"fixedtrack", "TF", "RLS;FIXD;SWT"},
    {"scenery", "VA", "VE;AIR"},
    {"scenery", "VL", "VE;LND"},
    {"scenery", "VS", "VE;SEA"},
    {"scenery", "WA", "TO;SIG"},
    {"scenery", "WS", "TO;SIN"},
    {"scenery", "WX", "TO"},
    {"traincar", "XT;XTA;XTS;XTM", "TR;TV;FRT;TANK"},
    {"traincar", "XF;XFA;XFC;XFD;XFH;XFM", "TR;TV;FRT;FLAT"},
    {"traincar", "XA;XAA;XAB", "TR;TV;FRT;RACK"},
    {"traincar", "XB;XBD;XBG;XBI;XR;XRI;XRM;XV;XVG;XVP", "TR;TV;FRT;REEF"},
    {"traincar", "XL;XLA;XLC;XLH", "TR;TV;FRT;ANTX"},
    {"traincar", "XI;XIB;XIT;XS;XSN;XSU", "TR;TV;FRT;OTHR"},
    {"drivercommand", "YD", "SQ;GEN"},
    {"htmlasset", "YH", "HT"},
    {"map", "YM", "RT"},
    {"profile", "YP", "SS"},
    {"profile", "YT", "SS;TUT"},
    {"profile", "YA", "SS;ARCD"},
    {"savegame", "SG", "SG"},
    {"region", "YX", "REGN"},
    {"behavior", "YR", "RU;GEN"},
    {"behavior-template", "YR", "RLTM"},
    {"activity", "YS", "SC"},
    {"traincar", "ZE", "TR;CMP;ESPC"},
    {"hornsound", "ZH", "TR;CMP;HORN"},
    {"interior", "ZI", "TR;CMP;INTR"},
    {"pantograph", "ZP", "TR;CMP;PANT"},
    {"enginesound", "ZS", "TR;CMP;ESND"},
    {"bogey", "ZB", "TR;CMP;BOGY"},
};

struct KindRow
{
    const char* kind;
    const char* types; // a pattern over the type list; "" matches any
    const char* codes;
};

// Table B, in lookup order.
const KindRow kKindRows[] = {
    {"fixedtrack", "", "FIXD;SWT"},
    {"bridge", "road;tunnels", "SPLN;TUN"},
    {"bridge", "road", "SPLN;BRG"},
    {"bridge", "bridges", "TK;BRG"},
    {"bridge", "tunnels", "TK;TUN"},
    {"bridge", "track", "TK"},
    {"bridge", "rails", "TK"},
    {"bridge", "", "SPLN;BRG"},
    {"spline", "", "SPLN;BRG"},
    {"track", "road", "SPLN"},
    {"track", "rails", "TK"},
    {"track", "track", "TK"},
    {"procedural-track", "", "TK"},
    {"track", "", "SPLN"},
    {"asset-group", "", "AGRP"},
    {"groundbrush", "", "BRSH"},
    {"groundtexture", "", "TX;ENV;GRND"},
    {"map", "", "RT"},
    {"industry", "", "BD;IND;ACTV;FIXD"},
    {"profile", "", "SS"},
    {"savegame", "", "SG"},
    {"tutorial", "", "SS;TUT"},
    {"scenery", "trackside", "TO"},
    {"scenery", "", "SY;SCEN"},
    {"mospeedboard", "", "TO;?WS"},
    {"mosignal", "", "TO;?WA"},
    {"mojunction", "", "TO;?WX"},
    {"mocrossing", "", "FIXD;CROS"},
    {"buildable", "", "BD;BDB;FIXD"},
    {"turntable", "", "FIXD;TURN"},
    {"traincar", "tender", "TR;TV;TEND"},
    {"traincar", "locomotive", "TR;TV;LOCO"},
    {"traincar", "rollingstock", "TR;TV;ROLL"},
    {"traincar", "", "TR;TV"},
    {"consist", "", "CN"},
    {"water2", "", "TX;ENV;AQUA;?EW"},
    {"environment", "", "?ENV"},
    {"engine", "", "TR;CMP;ESPC"},
    {"steam-engine", "", "TR;CMP;ESPC"},
    {"bogey", "", "TR;CMP;BOGY"},
    {"interior", "", "TR;CMP;INTR"},
    {"pantograph", "", "TR;CMP;PANT"},
    {"hornsound", "", "TR;CMP;HORN;SD"},
    {"enginesound", "", "TR;CMP;ESND;SD"},
    {"soundset", "", "SNDS"},
    {"region", "", "REGN"},
    {"activity", "", "SC"},
    {"behavior", "", "RU;GEN"},
    {"behavior-template", "", "RLTM"},
    {"drivercharacter", "", "DR"},
    {"drivercommand", "", "SQ;GEN"},
    {"library", "", "SLIB"},
    {"oru-render-plugin", "", "SLIB"},
    {"servlet", "", "SVLT"},
    {"gameplaymenu", "", "GMNU"},
    {"gameplaymenu-mobile", "", "GMNM"},
    {"product", "", "PROD"},
    {"product-category", "", "PRDC"},
    {"html-asset", "", "HT"},
    {"mesh", "", "CMP;MESH"},
    {"texture", "", "CMP;TX"},
    {"texture-group", "", "CMP;TX;TXGRP"},
    {"tracksound", "", "CMP;TSND;SD"},
    {"achievement-group", "", "ACHG"},
    {"achievement-category", "", "ACHC"},
    {"library", "achievementvariable", "SLIB;ACHU"},
    {"controlset", "", "CS"},
    {"testtrack-course", "", "TC"},
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string Text(const TagContainer& config, const char* name)
{
    const Zel::PString value = config.GetString(N(name));
    return value.Text() ? std::string(value.Text()) : std::string();
}

} // namespace

float AssetCategoryCodes::BuildVersion(const TagContainer& config)
{
    const float build = config.GetFloat(N("holvar-build"), 0.0f);
    if (build >= 1.0f && build < 100.0f)
        return build + 0.005f;
    if (config.HasTag(N("mesh-table")) || config.HasTag(N("class")) || config.HasTag(N("scriptclass")))
        return 2.0f;
    return 1.3f;
}

int32_t AssetCategoryCodes::BuildHundredths(float version)
{
    // Summed in double and rounded down, unlike CXBuildHundredths (0.00995 is 0
    // here and 1 there, -1.0 is -100 here and -99 there): kept so that every
    // category code the index gives stays as it was.
    return CXTruncateWithinRange<int32_t>(std::floor(double(version) * 100.0 + 0.005));
}

std::string AssetCategoryCodes::ClassCodes(std::string_view kind, std::string_view categoryClass)
{
    if (categoryClass.empty())
        return std::string();
    for (const ClassRow& row : kClassRows) {
        bool classMatches = false;
        std::string_view classes(row.classes);
        size_t i = 0;
        while (i <= classes.size() && !classMatches) {
            size_t end = classes.find(';', i);
            if (end == std::string_view::npos)
                end = classes.size();
            classMatches = EqualsNoCase(classes.substr(i, end - i), categoryClass);
            i = end + 1;
        }
        if (!classMatches)
            continue;
        if (!*row.kind || kind.empty() || EqualsNoCase(row.kind, kind))
            return row.codes;
    }
    return std::string();
}

std::string AssetCategoryCodes::KindCodes(std::string_view kind, std::string_view types)
{
    for (const KindRow& row : kKindRows)
        if (kind == row.kind && KOBCodeList::ContainsPattern(types, row.types))
            return row.codes;
    return std::string();
}

std::string AssetCategoryCodes::KindOfCodes(std::string_view codes)
{
    for (const KindRow& row : kKindRows)
        if (KOBCodeList::ContainsPattern(codes, row.codes))
            return row.kind;
    return std::string();
}

std::string BuildCategoryCodes(const TagContainer& config)
{
    const std::string kind = Lower(Text(config, "kind"));
    std::string list = AssetCategoryCodes::ClassCodes(kind, Text(config, "category-class"));

    std::string types = Lower(Text(config, "type"));
    if (types == "trackside")
        types.clear();
    // The registered kind names of signals and speed boards.
    const bool trackside =
        config.HasTag(N("trackside")) || kind == "mojunction" || kind == "mospeedboard" || kind == "mosignal";
    const bool istrack = config.GetInt(N("istrack"), 0) != 0;
    const bool isroad = config.GetInt(N("isroad"), 0) != 0;
    if (istrack)
        types += ";track";
    else if (isroad)
        types += ";road";
    else if (trackside)
        types += ";trackside";
    else if (config.HasTag(N("istrack")))
        types += ";road";
    if (kind == "traincar") {
        if (config.GetInt(N("tender"), 0) != 0)
            types += ";tender";
        else if (config.GetInt(N("engine"), -1) == 1)
            types += ";locomotive";
        else
            types += ";rollingstock";
    }

    const std::string kindCodes = AssetCategoryCodes::KindCodes(kind, types);
    if (!list.empty()) {
        const std::string reverse = AssetCategoryCodes::KindOfCodes(list);
        const bool keep = (reverse.empty() || reverse == kind) && KOBCodeList::ContainsToken(list, "TO") == trackside &&
                          KOBCodeList::ContainsToken(list, "TK") == istrack;
        if (keep)
            KOBCodeList::AddTokens(list, kindCodes);
        else
            list = kindCodes;
    } else {
        list = kindCodes;
    }
    if (KOBCodeList::ContainsToken(list, "TO") && !trackside)
        KOBCodeList::RemoveTokens(list, "TO");
    if (kind == "track" || kind == "bridge" || kind == "procedural-track")
        KOBCodeList::RemoveTokens(list, "BD;FIXD;VE;SCEN;TO");
    else
        KOBCodeList::RemoveTokens(list, "TK;SPLN");

    if (config.HasTag(N("custom-category-list"))) {
        std::string custom = Text(config, "custom-category-list");
        if (custom.size() <= 64) {
            const size_t first = custom.find_first_not_of(" \t\r\n");
            const size_t last = custom.find_last_not_of(" \t\r\n");
            custom = first == std::string::npos ? std::string() : custom.substr(first, last - first + 1);
            for (char& c : custom)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            std::string marked;
            size_t i = 0;
            while (i <= custom.size()) {
                size_t end = custom.find(';', i);
                if (end == std::string::npos)
                    end = custom.size();
                if (end > i)
                    marked += (marked.empty() ? "#" : ";#") + custom.substr(i, end - i);
                i = end + 1;
            }
            KOBCodeList::AddTokens(list, marked);
        }
    }
    return list;
}

void AssetIndexRec::AddImplicitGroups(const TagContainer& config, KUIDSet& groups)
{
    const std::string kind = Lower(Text(config, "kind"));
    if (kind == "track" || kind == "procedural-track") {
        if (config.GetInt(N("isroad"), 0) != 0)
            groups.Insert(KUID(30501, 100045, 0));
        if (config.GetInt(N("istrack"), 0) != 0)
            groups.Insert(KUID(30501, 100043, 0));
        if (AssetCategoryCodes::BuildHundredths(AssetCategoryCodes::BuildVersion(config)) >= 370 && config.GetFloat(N("tunnel-roof-height"), 0.0f) > 0.0f)
            groups.Insert(KUID(30501, 100044, 0));
    } else if (kind == "bridge") {
        const float height = config.GetFloat(N("height"), 0.0f);
        if (height > 0.0f)
            groups.Insert(KUID(30501, 100044, 0));
        else if (height < 0.0f)
            groups.Insert(KUID(30501, 100046, 0));
    } else if (kind == "traincar") {
        groups.Insert(KUID(30501, 100047, 0));
    }
}
