/*
 * Turns mistakes in an options object into advice, using the type's option table as the reference.
 * An unknown key goes through a chain of guesses, from certain to loose: same but for case, a
 * usual list name, a synonym, then the closest spelling by edit distance or shared prefix. A
 * missing key is matched against the few names whose zero value hides the overlay. Nothing here
 * keeps state, and an empty string means there is no advice to give.
 */
#include "kit/OptionAdvice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace veldkit {

// Names the four lengths isColorText accepts; the two have to change together.
const char* const kColorForms = "\"#AARRGGBB\" or \"#RRGGBB\" (hex, alpha first), or \"#ARGB\" / \"#RGB\"";

namespace {

// The cast matters: tolower is undefined for negative values, which a plain char holding a
// non-ASCII byte may have.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

size_t commonPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && lower(a[n]) == lower(b[n])) ++n;
    return n;
}

// Names people give a point list.
constexpr const char* kListNames[] = {"data",      "points",  "items", "features", "positions",
                                      "locations", "markers", "nodes", "notes",    "records"};

// Keys that mean the same in another type's options.
constexpr const char* kSynonyms[][2] = {{"opacity", "alpha"}, {"alpha", "opacity"}};

bool isListName(const std::string& key) {
    const std::string k = lowered(key);
    return std::any_of(std::begin(kListNames), std::end(kListNames), [&](const char* n) { return k == n; });
}

bool named(const OptionRow& row, std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return std::strcmp(row.key, k) == 0; });
}

}  // namespace

bool isColorText(const std::string& text) {
    // Without the "#" counted, an empty text and a lone "#" both leave 0 digits and are refused.
    const size_t start = (!text.empty() && text[0] == '#') ? 1 : 0;
    const size_t n = text.size() - start;
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    return std::all_of(text.begin() + std::ptrdiff_t(start), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Fills the table row by row. A swap of neighbours costs 1, so "raduis" is 1 away from "radius"
// where plain edits would need 2.
size_t optionKeyDistance(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size();
    // Three rows of the table are enough for transpositions.
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotates the rows: the last one becomes `before`, the new one `previous`, and the oldest
        // is reused as `current`, whose entries are all overwritten next round. The result is
        // therefore in `previous`, also when `a` is empty.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

std::string nearestOptionKey(const std::string& key, const OptionTable& table) {
    for (const OptionRow& row : table.rows)
        if (lowered(row.key) == lowered(key)) return row.key;
    // The first element group stands for the type's point list, so its place in the table matters.
    if (isListName(key) && !table.elements.empty()) return table.elements.front().key;
    for (const auto& pair : kSynonyms)
        if (lowered(key) == pair[0] && table.row(pair[1])) return pair[1];
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (const OptionRow& row : table.rows) {
        const std::string known = row.key;
        const size_t d = optionKeyDistance(key, known);
        const size_t shorter = std::min(key.size(), known.size());
        const size_t prefix = commonPrefix(key, known);
        // A typo or two, or one key extending the other ("radiusPixels", "visibility").
        const bool typo = d <= (known.size() <= 4 ? 1u : 2u);
        // At least 4 shared letters covering 60% of the shorter key: "visibility" and "visible"
        // share 5 of 7, so they match at a distance too large for a typo.
        const bool extends = prefix >= 4 && 10 * prefix >= 6 * shorter;
        // Strictly less, so on a tie the earlier row wins.
        if ((typo || extends) && d < bestDistance) {
            best = known;
            bestDistance = d;
        }
    }
    return best;
}

std::string absenceEffect(const OptionRow& row, bool minZoomGiven) {
    // The effects below all come from reading 0 or false; any other default, NaN included, ends
    // here.
    if (row.missing != 0) return "";
    if (row.conversion == OptionConversion::Boolean && named(row, {"visible", "visibility"}))
        return "read as false: the overlay is hidden";
    if (named(row, {"opacity"})) return "read as 0: the overlay is fully transparent";
    if (named(row, {"maxZoom"}) && !minZoomGiven)
        return "read as 0, and \"minZoom\" as 0: the overlay shows at no zoom level above 0";
    if (named(row, {"radius", "mWidth", "size"})) return "read as 0: nothing is drawn";
    if (named(row, {"mBitmapWidth", "mBitmapHeight"}))
        return "read as 0: the images are drawn 0 pixels large";
    return "";
}

}  // namespace veldkit
