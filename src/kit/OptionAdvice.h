// What an options object got wrong, told from a type's option table: keys the type does not
// read (with the key meant, when one is close), keys whose absence hides the overlay, colour
// texts that do not parse. The script layer finds the mistakes; this says what they mean.
#pragma once

#include <string>
#include <vector>

#include "kit/OptionTable.h"

namespace veldkit {

// The forms a colour text may take, for the lines that refuse one.
extern const char* const kColorForms;

// A text the engine's colour parser reads as a colour: "#" (optional) and 3, 4, 6 or 8 hex
// digits, alpha first.
bool isColorText(const std::string& text);

// The key of `table` that `key` was most likely meant to be: the same but for case, a typo or
// two away, one the other starts with, or a common name for the type's point list ("data",
// "points"); "" when none is close.
std::string nearestOptionKey(const std::string& key, const OptionTable& table);

// What leaving out this row's key does to the overlay, when it hides it ("read as false: the
// overlay is hidden"); "" when the missing value is harmless. minZoomGiven: whether the options
// hold "minZoom" (without it, a missing "maxZoom" gives the zoom range 0-0).
std::string absenceEffect(const OptionRow& row, bool minZoomGiven);

// Case-insensitive edit distance with adjacent transpositions.
size_t optionKeyDistance(const std::string& a, const std::string& b);

}  // namespace veldkit
