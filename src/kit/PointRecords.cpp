#include "kit/PointRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbmap {

int32_t saturatingInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

int32_t int32OfNumber(double v) {
    if (!std::isfinite(v)) return 0;
    constexpr double kWrap = 4294967296.0;
    // fmod is exact, so the low 32 bits of the truncated value are kept without rounding.
    double low = std::fmod(std::trunc(v), kWrap);
    if (low < 0) low += kWrap;
    return low >= 2147483648.0 ? int32_t(low - kWrap) : int32_t(low);
}

void NoteGroups::clear() {
    lengths_.clear();
    reach_.clear();
    sum_ = 0;
}

void NoteGroups::add(int32_t length) {
    lengths_.push_back(length);
    sum_ += length;
    reach_.push_back(reach_.empty() ? sum_ : std::max(reach_.back(), sum_));
}

bool NoteGroups::find(uint64_t position, int32_t& index, int32_t& length) const {
    // Positions are below 2^32 and sums of 2^32 int32 entries stay far inside int64.
    const auto group = std::upper_bound(reach_.begin(), reach_.end(), int64_t(position));
    if (group == reach_.end()) return false;
    const size_t j = size_t(group - reach_.begin());
    index = int32_t(j);
    length = lengths_[j];
    return true;
}

}  // namespace orbmap
