// Point lists as the option readers hand them to the core: flat typed records, "nodeIndexes"
// groups, and the number conversions every reader shares. Nothing here knows script values.
#pragma once

#include <cstdint>
#include <vector>

namespace orbmap {

// Flat records in a Float64Array or Float32Array. No script runs while a call reads them, so
// the memory stays put for the call and may be read from other threads.
struct TypedRecords {
    const void* data = nullptr;
    bool wide = true;    // Float64Array, else Float32Array
    uint64_t count = 0;  // whole records
    double at(uint64_t i) const {
        return wide ? static_cast<const double*>(data)[i] : double(static_cast<const float*>(data)[i]);
    }
};

// Toward zero and kept inside int32 (NaN reads as 0): for durations and the like, where a huge
// value means "as long as can be" rather than wrapping round.
int32_t saturatingInt32(double v);

// A count for "%d" in a log line: 2^32 - 1 declared elements is no count of -1.
inline int logCount(uint64_t n) { return n > uint64_t(INT32_MAX) ? INT32_MAX : int(n); }

// A number as script's ToInt32 makes it (and napi_get_value_int32 reads it): toward zero,
// modulo 2^32, and 0 for NaN and the infinities. For integer fields of typed records.
int32_t int32OfNumber(double v);

// Group lengths of "nodeIndexes". A note's group is the first entry whose running sum exceeds
// the note's position; sums are 64-bit, and their running maximum lets a bisection find that
// entry even when entries are negative.
class NoteGroups {
  public:
    void clear();
    // One more entry, in the order the array holds them.
    void add(int32_t length);
    const std::vector<int32_t>& lengths() const { return lengths_; }
    // The group holding the note at `position`; false (outputs untouched) when there is none.
    bool find(uint64_t position, int32_t& index, int32_t& length) const;

  private:
    std::vector<int32_t> lengths_;
    std::vector<int64_t> reach_;
    int64_t sum_ = 0;
};

}  // namespace orbmap
