// country_flag.cpp — where a server's country code finds its flag in the browser's flag atlas.
#include "net/country_flag.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// In byte order, so the lookup can bisect; "LAN" has a flag of its own.
const char* const CODES[COUNTRY_FLAG_COUNT] = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX",
    "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BR", "BS",
    "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN",
    "CO", "CR", "CS", "CU", "CV", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE",
    "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "FX", "GA", "GB", "GD", "GE",
    "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK",
    "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IN", "IO", "IQ", "IR", "IS", "IT", "JE", "JM",
    "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LAN", "LB",
    "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH",
    "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ",
    "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF",
    "PG", "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU",
    "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR",
    "ST", "SV", "SY", "SZ", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM", "TN", "TO", "TP",
    "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ", "VA", "VC", "VE", "VG", "VI",
    "VN", "VU", "WF", "WS", "XT", "YE", "YT", "YU", "ZA", "ZM", "ZW",
};

// A cell is 18 x 12 texels of the 256 x 256 atlas.
constexpr float CELL_WIDTH = 18.0f / 256.0f;
// 251 flags in 14 columns fill rows 0 to 17, so the last row ends at texel 18 * 12 = 216, clear of
// the unknown flag at 240.
constexpr float CELL_HEIGHT = 12.0f / 256.0f;
// The unknown country's flag sits in the first column of row 20.
constexpr float UNKNOWN_V = 240.0f / 256.0f;

}  // namespace

// Bisects CODES and returns the position found, so the table must keep both its strcmp order and
// its match with the atlas cells: "AD" gives 0, "AE" gives 1.
int country_flag_index(const char* country) {
    if (!country)
        return COUNTRY_FLAG_UNKNOWN;
    // Compares the characters; a plain < on const char* would order the pointers.
    auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    const char* const* found = std::lower_bound(std::begin(CODES), std::end(CODES), country, less);
    // lower_bound yields the first code not less than the country, which is only a candidate: "AB"
    // stops at "AD", and "ZZ" runs to the end. The end is tested first because it must not be
    // dereferenced.
    if (found == std::end(CODES) || std::strcmp(*found, country) != 0)
        return COUNTRY_FLAG_UNKNOWN;
    return int(found - std::begin(CODES));
}

FlagCell country_flag_cell(int index) {
    // COUNTRY_FLAG_UNKNOWN is caught here too; its remainder of -1 would give a negative u.
    if (index < 0 || index >= COUNTRY_FLAG_COUNT)
        return {0.0f, UNKNOWN_V, CELL_WIDTH, CELL_HEIGHT};
    // The remainder is the column and the quotient the row: index 30, "BR", is column 2 of row 2,
    // so u is 36/256 and v is 24/256.
    return {float(index % COUNTRY_FLAG_COLUMNS) * CELL_WIDTH,
            float(index / COUNTRY_FLAG_COLUMNS) * CELL_HEIGHT, CELL_WIDTH, CELL_HEIGHT};
}
