// flags.cpp — the country code table of the flag atlas and the atlas regions of the flag icons.
#include "ui/flags.h"

#include <cassert>
#include <cstring>

namespace {

// Byte-wise sorted, in the atlas's cell order; "LAN" has a cell of its own.
const char* const kCodes[FLAG_COUNT] = {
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

// 18 × 12 texels of a 256 × 256 atlas.
constexpr float kCellW = 18.0f / 256.0f;
constexpr float kCellH = 12.0f / 256.0f;
// 14 cells of 18 texels fill 252 of the 256 across, so a fifteenth would run past the edge.
constexpr int kPerRow = 14;
// Row 20 (240 / 12). The last table entry, 250, sits in row 17, so the unknown flag never shares a
// cell with a country.
constexpr float kUnknownV = 240.0f / 256.0f;

}  // namespace

// The bisection relies on kCodes staying in strcmp order, where a prefix precedes the longer code:
// "LA" is entry 125, the first one probed, and "LAN" is 126. An entry added out of order could
// make its neighbours unfindable.
int flag_index(const char* code, size_t n) {
    if (!code)
        return -1;
    // A code longer than every entry can match none; 8 bytes keep the copy bounded.
    char key[8];
    size_t len = 0;
    while (len < n && code[len]) {
        // Seven characters fit beside the NUL; the eighth rejects the code.
        if (len + 1 >= sizeof key)
            return -1;
        key[len] = code[len];
        len++;
    }
    key[len] = '\0';
    int lo = 0, hi = FLAG_COUNT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int order = std::strcmp(kCodes[mid], key);
        if (order == 0)
            return mid;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int flag_icon(const char* code, size_t n) {
    int i = flag_index(code, n);
    // The miss is tested explicitly, so the result does not lean on the unknown id lying just
    // below the first flag.
    return i < 0 ? FLAG_ICON_UNKNOWN : FLAG_ICON_FIRST + i;
}

const char* flag_code(int i) {
    // With NDEBUG the check is gone, and a bad index reads outside the table.
    assert(i >= 0 && i < FLAG_COUNT && "flags: index out of the table");
    return kCodes[i];
}

FlagCell flag_cell(int icon) {
    if (icon < FLAG_ICON_FIRST || icon >= FLAG_ICON_FIRST + FLAG_COUNT)
        return FlagCell{0.0f, kUnknownV, kCellW, kCellH};
    // Icon 189 gives n = 125: column 13, row 8, so u = 234 / 256 and v = 96 / 256.
    int n = icon - FLAG_ICON_FIRST;
    return FlagCell{float(n % kPerRow) * kCellW, float(n / kPerRow) * kCellH, kCellW, kCellH};
}
