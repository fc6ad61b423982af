/*
 * Turns a constant list of two-character codes and names into one process-wide table of entries,
 * and answers lookups in it by row, by code and by name. The first lookup that needs the table
 * builds it, and later calls share the same entries. Both searches run upward from row 0 and
 * return a row number, which Entry turns into a pointer. Several rows share a code, so the row
 * order decides which of them a search by code returns.
 */
#include "system/RegionTable.h"

namespace {

struct RegionRow
{
    // Two characters and the terminating NUL of the literal; a code of three letters would not
    // compile.
    char code[3];
    const char* name;
};

// The position in this list is the row number, so a row inserted before "Generic" moves it away
// from GenericRow. Count has to change with the list: too many rows do not compile, while too few
// leave trailing rows with a null name. The codes are not strictly sorted (CF stands before CD),
// which rules out a binary search. Since the alternative names come last, a search by code meets
// the country first: US gives "United States" and not "USA".
constexpr RegionRow kRows[RegionTable::Count] = {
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
    {"CC", "Cocos (Keeling) Is."},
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
    {"FX", "France (European Territory)"},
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
    {"VG", "Virgin Islands (British)"},
    {"VI", "Virgin Islands (USA)"},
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
    {"00", "Generic"},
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

struct Table
{
    Table()
    {
        for (int32_t i = 0; i < RegionTable::Count; ++i) {
            // For US the characters 0x55 and 0x53 give 0x20205553. displayName is not set here and
            // starts as a default-constructed string.
            entries[i].code = RegionTable::MakeCode(kRows[i].code[0], kRows[i].code[1]);
            entries[i].name = Zel::String(kRows[i].name);
        }
    }
    RegionTableEntry entries[RegionTable::Count];
};

Table& Instance()
{
    // A function-local static is initialised once even when several threads make the first call
    // together. That covers the construction only, not later writes to the entries.
    static Table table;
    return table;
}

} // namespace

// Hands out the shared entry itself and not a copy, so a write through the pointer is seen by
// later callers. A changed code or name would also change what the searches find.
RegionTableEntry* RegionTable::Entry(int32_t index)
{
    // The -1 of a failed search ends here as null, so a search result can be passed straight in
    // and only the pointer tested.
    if (index < 0 || index >= Count)
        return nullptr;
    return &Instance().entries[index];
}

// Compares all 32 bits, so a key has to come from MakeCode: 0x5553 without the two space bytes
// does not match US, and neither do lower-case letters.
int32_t RegionTable::FindCode(uint32_t code)
{
    const Table& t = Instance();
    for (int32_t i = 0; i < Count; ++i)
        if (t.entries[i].code == code)
            return i;
    return -1;
}

// An alternative name resolves to its own row and not to the country's: "USA" gives row 245, whose
// code is US. Passing that code to FindCode leads to the main row.
int32_t RegionTable::FindName(const char* name)
{
    if (name == nullptr)
        return -1;
    const Table& t = Instance();
    // Neither displayName nor the code is compared. "GB" therefore matches row 257, an alternative
    // name with the code UK, although another row has the code GB.
    for (int32_t i = 0; i < Count; ++i)
        if (t.entries[i].name.CompareTextNoCase(name) == Zel::String::Equal)
            return i;
    return -1;
}

// Undoes MakeCode for the two characters and drops the space bytes: 0x20205553 gives "US". The
// code is not looked up, so one absent from the table is converted too.
void RegionTable::CodeText(uint32_t code, char (&text)[3])
{
    text[0] = char((code >> 8) & 0xFF);
    text[1] = char(code & 0xFF);
    text[2] = 0;
}
