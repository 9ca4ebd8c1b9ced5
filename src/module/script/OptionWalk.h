// Walks a type's option table (kit/OptionTable.h) over a script options object, filling the
// record row by row through an OptionReader, so a getter that throws is logged and ends the
// reading exactly as a hand-written read would.
#pragma once

#include <napi/native_api.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kit/OptionTable.h"
#include "module/script/NapiHelpers.h"

namespace orbmap::js {

class OptionWalk {
  public:
    template <class Record>
    OptionWalk(OptionReader& reader, napi_value options, const veldkit::OptionTable& table, Record& record)
        : reader_(reader), options_(options), table_(table), record_(&record), values_(table.rows.size()) {}

    // Reads the rows from here up to the next row read by hand, or up to the row of `until`.
    void read(const char* until = nullptr);
    // Steps over the rows read by hand, which come next with these keys; the parser reads them.
    void byHand(std::initializer_list<const char*> keys);
    // What the row of `key` read (the defaults when it was not read).
    const veldkit::OptionValue& value(const char* key) const;
    // Times that did not fit 32 bits.
    uint64_t clampedTimes() const { return clampedTimes_; }
    bool done() const { return next_ == table_.rows.size(); }

  private:
    void readRow(size_t i);

    OptionReader& reader_;
    napi_value options_;
    const veldkit::OptionTable& table_;
    void* record_;
    std::vector<veldkit::OptionValue> values_;
    size_t next_ = 0;
    uint64_t clampedTimes_ = 0;
};

// Builds a point list's fields from a table's element group.
RecordFields recordFields(napi_env env, const veldkit::OptionGroup& group);

}  // namespace orbmap::js
