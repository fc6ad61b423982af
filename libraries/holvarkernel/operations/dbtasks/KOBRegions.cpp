#include "dbtasks/KOBRegions.h"

#include "index/AssetCategoryCodes.h"
#include "index/KOBCodeList.h"
#include "strings/InterfaceTextDB.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <mutex>

namespace {

struct RegionRow
{
    const char* code;
    const char* name;
};

// The countries, then "Generic", then legacy names that only map back to a code.
constexpr RegionRow kCountries[] = {
    {"AD", "Andorra"},
    {"AE", "United Arab Emirates"},
    {"AF", "Afghanistan"},
    {"AG", "Antigua and Barbuda"},
    {"AI", "Anguilla"},
    {"AL", "Albania"},
    {"AM", "Armenia"},
    {"AN", "Netherlands Antilles"},
    {"AO", "Angola"},
    {"AQ", "Antarctica"},
    {"AR", "Argentina"},
    {"AS", "American Samoa"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"AW", "Aruba"},
    {"AZ", "Azerbaidjan"},
    {"BA", "Bosnia-Herzegovina"},
    {"BB", "Barbados"},
    {"BD", "Bangladesh"},
    {"BE", "Belgium"},
    {"BF", "Burkina Faso"},
    {"BG", "Bulgaria"},
    {"BH", "Bahrain"},
    {"BI", "Burundi"},
    {"BJ", "Benin"},
    {"BM", "Bermuda"},
    {"BN", "Brunei Darussalam"},
    {"BO", "Bolivia"},
    {"BR", "Brazil"},
    {"BS", "Bahamas"},
    {"BT", "Bhutan"},
    {"BV", "Bouvet Is."},
    {"BW", "Botswana"},
    {"BY", "Belarus"},
    {"BZ", "Belize"},
    {"CA", "Canada"},
    {"CF", "Central African Republic"},
    {"CD", "The Democratic Republic of the Congo"},
    {"CG", "Congo"},
    {"CH", "Switzerland"},
    {"CI", "Ivory Coast"},
    {"CK", "Cook Is."},
    {"CL", "Chile"},
    {"CM", "Cameroon"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"CR", "Costa Rica"},
    {"CS", "Former Czechoslovakia"},
    {"CU", "Cuba"},
    {"CV", "Cape Verde"},
    {"CX", "Christmas Is."},
    {"CY", "Cyprus"},
    {"CZ", "Czech Republic"},
    {"DE", "Germany"},
    {"DJ", "Djibouti"},
    {"DK", "Denmark"},
    {"DM", "Dominica"},
    {"DO", "Dominican Republic"},
    {"DZ", "Algeria"},
    {"EC", "Ecuador"},
    {"EE", "Estonia"},
    {"EG", "Egypt"},
    {"EH", "Western Sahara"},
    {"ER", "Eritrea"},
    {"ES", "Spain"},
    {"ET", "Ethiopia"},
    {"FI", "Finland"},
    {"FJ", "Fiji"},
    {"FK", "Falkland Is."},
    {"FM", "Micronesia"},
    {"FO", "Faroe Is."},
    {"FR", "France"},
    {"GA", "Gabon"},
    {"GB", "Great Britain"},
    {"GD", "Grenada"},
    {"GE", "Georgia"},
    {"GF", "French Guyana"},
    {"GH", "Ghana"},
    {"GI", "Gibraltar"},
    {"GL", "Greenland"},
    {"GM", "Gambia"},
    {"GN", "Guinea"},
    {"GP", "Guadeloupe"},
    {"GQ", "Equatorial Guinea"},
    {"GR", "Greece"},
    {"GS", "S. Georgia & S. Sandwich Is."},
    {"GT", "Guatemala"},
    {"GU", "Guam"},
    {"GW", "Guinea Bissau"},
    {"GY", "Guyana"},
    {"HK", "Hong Kong"},
    {"HM", "Heard & McDonald Is."},
    {"HN", "Honduras"},
    {"HR", "Croatia"},
    {"HT", "Haiti"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IN", "India"},
    {"IO", "British Indian Ocean Territory"},
    {"IQ", "Iraq"},
    {"IR", "Iran"},
    {"IS", "Iceland"},
    {"IT", "Italy"},
    {"JM", "Jamaica"},
    {"JO", "Jordan"},
    {"JP", "Japan"},
    {"KE", "Kenya"},
    {"KG", "Kyrgyz Republic"},
    {"KH", "Cambodia"},
    {"KI", "Kiribati"},
    {"KM", "Comoros"},
    {"KN", "Saint Kitts & Nevis Anguilla"},
    {"KP", "North Korea"},
    {"KR", "South Korea"},
    {"KW", "Kuwait"},
    {"KY", "Cayman Islands"},
    {"KZ", "Kazakhstan"},
    {"LA", "Laos"},
    {"LB", "Lebanon"},
    {"LC", "Saint Lucia"},
    {"LI", "Liechtenstein"},
    {"LK", "Sri Lanka"},
    {"LR", "Liberia"},
    {"LS", "Lesotho"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"LV", "Latvia"},
    {"LY", "Libya"},
    {"MA", "Morocco"},
    {"MC", "Monaco"},
    {"MD", "Moldavia"},
    {"MG", "Madagascar"},
    {"MH", "Marshall Is."},
    {"MK", "Macedonia"},
    {"ML", "Mali"},
    {"MM", "Myanmar"},
    {"MN", "Mongolia"},
    {"MO", "Macau"},
    {"MP", "Northern Mariana Is."},
    {"MQ", "Martinique"},
    {"MR", "Mauritania"},
    {"MS", "Montserrat"},
    {"MT", "Malta"},
    {"MU", "Mauritius"},
    {"MV", "Maldives"},
    {"MW", "Malawi"},
    {"MX", "Mexico"},
    {"MY", "Malaysia"},
    {"MZ", "Mozambique"},
    {"NA", "Namibia"},
    {"NC", "New Caledonia"},
    {"NE", "Niger"},
    {"NF", "Norfolk Is."},
    {"NG", "Nigeria"},
    {"NI", "Nicaragua"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NP", "Nepal"},
    {"NR", "Nauru"},
    {"NT", "Neutral Zone"},
    {"NU", "Niue"},
    {"NZ", "New Zealand"},
    {"OM", "Oman"},
    {"PA", "Panama"},
    {"PE", "Peru"},
    {"PF", "Polynesia"},
    {"PG", "Papua New Guinea"},
    {"PH", "Philippines"},
    {"PK", "Pakistan"},
    {"PL", "Poland"},
    {"PM", "Saint Pierre & Miquelon"},
    {"PN", "Pitcairn Is."},
    {"PR", "Puerto Rico"},
    {"PT", "Portugal"},
    {"PW", "Palau"},
    {"PY", "Paraguay"},
    {"QA", "Qatar"},
    {"RE", "Reunion"},
    {"RO", "Romania"},
    {"RU", "Russian Federation"},
    {"RW", "Rwanda"},
    {"SA", "Saudi Arabia"},
    {"SB", "Solomon Islands"},
    {"SC", "Seychelles"},
    {"SD", "Sudan"},
    {"SE", "Sweden"},
    {"SG", "Singapore"},
    {"SH", "Saint Helena"},
    {"SI", "Slovenia"},
    {"SJ", "Svalbard & Jan Mayen Is."},
    {"SK", "Slovak Republic"},
    {"SL", "Sierra Leone"},
    {"SM", "San Marino"},
    {"SN", "Senegal"},
    {"SO", "Somalia"},
    {"SR", "Suriname"},
    {"ST", "Saint Tome & Principe"},
    {"SU", "Former USSR"},
    {"SV", "El Salvador"},
    {"SY", "Syria"},
    {"SZ", "Swaziland"},
    {"TC", "Turks & Caicos Is."},
    {"TD", "Chad"},
    {"TF", "French Southern Territories"},
    {"TG", "Togo"},
    {"TH", "Thailand"},
    {"TJ", "Tadjikistan"},
    {"TK", "Tokelau"},
    {"TM", "Turkmenistan"},
    {"TN", "Tunisia"},
    {"TO", "Tonga"},
    {"TP", "East Timor"},
    {"TR", "Turkey"},
    {"TT", "Trinidad & Tobago"},
    {"TV", "Tuvalu"},
    {"TW", "Taiwan"},
    {"TZ", "Tanzania"},
    {"UA", "Ukraine"},
    {"UG", "Uganda"},
    {"UK", "United Kingdom"},
    {"UM", "USA Minor Outlying Is."},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VA", "Holy See"},
    {"VC", "Saint Vincent & Grenadines"},
    {"VE", "Venezuela"},
    {"VN", "Vietnam"},
    {"VU", "Vanuatu"},
    {"WF", "Wallis & Futuna Is."},
    {"WS", "Samoa"},
    {"YE", "Yemen"},
    {"YT", "Mayotte"},
    {"YU", "Yugoslavia"},
    {"ZA", "South Africa"},
    {"ZM", "Zambia"},
    {"ZR", "Zaire"},
    {"ZW", "Zimbabwe"},
};
constexpr RegionRow kGeneric = {"00", "Generic"};
constexpr RegionRow kAliases[] = {
    {"US", "USA"},
    {"US", "THIRD_PARTY_USA"},
    {"SE", "SWE"},
    {"AU", "AUS"},
    {"UK", "Britain"},
    {"CH", "Swiss_Alps"},
    {"DE", "DEU"},
    {"CA", "CAN"},
    {"CA", "THIRD_PARTY_CAN"},
    {"AU", "THIRD_PARTY_AU"},
    {"AU", "AU_3RD_PARTY"},
    {"UK", "THIRD_PARTY_UK"},
    {"UK", "GB"},
    {"AT", "AUT"},
    {"FR", "FRA"},
    {"NL", "NLD"},
    {"RU", "RSA"},
    {"JP", "JPN"},
    {"ES", "ESP"},
};
constexpr size_t kCountryCount = sizeof kCountries / sizeof kCountries[0];
static_assert(kCountryCount == 240);
static_assert(sizeof kAliases / sizeof kAliases[0] == 19);

// Display names, made on first use.
std::mutex g_namesLock;
std::array<CXString, kCountryCount + 1> g_names;
std::array<bool, kCountryCount + 1> g_named{};

const RegionRow& Row(size_t i) { return i < kCountryCount ? kCountries[i] : kGeneric; }

// The row of a code of the table (countries and "Generic"), or -1.
int32_t RowOfCode(const char* code)
{
    for (size_t i = 0; i <= kCountryCount; ++i)
        if (code[0] == Row(i).code[0] && code[1] == Row(i).code[1])
            return int32_t(i);
    return -1;
}

CXString DisplayName(size_t row)
{
    const std::lock_guard<std::mutex> hold(g_namesLock);
    if (!g_named[row]) {
        const RegionRow& r = Row(row);
        char key[32];
        std::snprintf(key, sizeof key, "$region_name_%c%c", r.code[0], r.code[1]);
        for (char* c = key; *c; ++c)
            if (*c >= 'A' && *c <= 'Z')
                *c = char(*c - 'A' + 'a');
        const Zel::PString text = InterfaceTextDB::GetString(key, false);
        g_names[row] = text.Length() > 0 ? CXString(text.TextOrEmpty()) : CXString(r.name);
        g_named[row] = true;
    }
    return g_names[row];
}

bool TagText(const TagContainer& config, const Zel::PString& tag, std::string& text)
{
    if (!config.HasTag(tag))
        return false;
    text = config.GetString(tag).TextOrEmpty();
    return true;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

Zel::PString KOBEraTagName(int32_t i)
{
    return TagContainer::MakeTagName(("category-era-" + std::to_string(i)).c_str());
}

Zel::PString KOBRegionTagName(int32_t i)
{
    return TagContainer::MakeTagName(("category-region-" + std::to_string(i)).c_str());
}

void KOBGetAssetEras(const TagContainer& config, std::string& list)
{
    list.clear();
    if (TagText(config, TagContainer::MakeTagName("category-era"), list))
        return;
    for (int32_t i = 0;; ++i) {
        std::string era;
        if (!TagText(config, KOBEraTagName(i), era) || era.empty())
            return;
        era = Trimmed(era);
        if (!era.empty() && (era.back() == 's' || era.back() == 'S'))
            era.pop_back();
        const bool digits = era.find_first_not_of("0123456789") == std::string::npos;
        if ((era.size() == 2 || era.size() == 4) && digits) {
            if (!list.empty())
                list += ';';
            list += era;
        }
    }
}

void KOBRegionTokenToCode(const std::string& token, std::string& list)
{
    const std::string trimmed = Trimmed(token);
    if (trimmed.size() == 2 && RowOfCode(trimmed.c_str()) >= 0) {
        KOBCodeList::AddTokens(list, trimmed);
        return;
    }
    std::string code;
    KOBFindRegionCodeByName(trimmed, code);
    if (!code.empty())
        KOBCodeList::AddTokens(list, code);
}

void KOBGetAssetRegions(std::string& list, const TagContainer& config)
{
    list.clear();
    if (TagText(config, TagContainer::MakeTagName("category-region"), list))
        return;
    std::string text;
    if (config.HasTag(KOBRegionTagName(0))) {
        for (int32_t i = 0;; ++i) {
            if (!TagText(config, KOBRegionTagName(i), text) || text.empty())
                break;
            KOBRegionTokenToCode(text, list);
        }
        if (AssetCategoryCodes::BuildHundredths(AssetCategoryCodes::BuildVersion(config)) < 250 &&
            strcasecmp(list.c_str(), "to") == 0)
            list = "00";
        return;
    }
    for (const char* tag : {"region", "origin"}) {
        if (TagText(config, TagContainer::MakeTagName(tag), text)) {
            if (!text.empty() && text[0] == '<')
                continue;
            KOBRegionTokenToCode(text, list);
            return;
        }
    }
}

void KOBFindRegionCodeByName(const std::string& name, std::string& code)
{
    code.clear();
    for (size_t i = 0; i <= kCountryCount; ++i)
        if (strcasecmp(Row(i).name, name.c_str()) == 0) {
            code = Row(i).code;
            return;
        }
    for (const RegionRow& alias : kAliases)
        if (strcasecmp(alias.name, name.c_str()) == 0) {
            code = alias.code;
            return;
        }
}

CXString KOBGetRegionName(const std::string& code)
{
    const int32_t row = code.size() >= 2 ? RowOfCode(code.c_str()) : -1;
    if (row < 0)
        return CXString(InterfaceTextDB::GetString("$region_name_custom", true).TextOrEmpty());
    return DisplayName(size_t(row));
}

void KOBGetAllRegionNames(std::vector<CXString>& names)
{
    names.clear();
    for (size_t i = 0; i <= kCountryCount; ++i) {
        const CXString name = DisplayName(i);
        bool seen = false;
        for (const CXString& earlier : names)
            seen = seen || earlier == name;
        if (!seen)
            names.push_back(name);
    }
}
