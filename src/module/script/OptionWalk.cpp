/*
 * Reads a script options object row by row, in the order of an option table. One cursor, next_, is
 * shared by read and byHand: read converts and stores rows until it meets one marked byHand or the
 * given key, and byHand then steps over the rows the parser reads itself. The two must therefore
 * be called in table order. Each converted value also stays in values_ at its row's index, where
 * value finds it by key.
 */
#include "module/script/OptionWalk.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "layer/DrawPhase.h"
#include "module/script/CallAdvice.h"

namespace orbmap::js {

namespace {

using veldkit::OptionConversion;

// Narrowing a double beyond a float's range is undefined; NaN stays NaN.
double finiteFloat(double v) {
    // NaN is tested first because fmax would drop it and give -kMax. A value of 1e39 comes back as
    // about 3.4028e38.
    constexpr double kMax = double(std::numeric_limits<float>::max());
    return std::isnan(v) ? v : double(float(std::fmin(std::fmax(v, -kMax), kMax)));
}

}  // namespace

void OptionWalk::readRow(size_t i) {
    const veldkit::OptionRow& row = table_.rows[i];
    veldkit::OptionValue& v = values_[i];
    // The condition sees the record as the rows before it left it; a skipped row stores nothing
    // and keeps its default value.
    if (row.when && !row.when(record_)) return;
    switch (row.conversion) {
        case OptionConversion::Int32:
            v.integer = reader_.int32(options_, row.key, int32_t(row.missing));
            break;
        case OptionConversion::SaturatingInt32:
            v.integer = saturatingInt32(reader_.number(options_, row.key, row.missing));
            break;
        case OptionConversion::Number:
        case OptionConversion::Float:
            v.number = reader_.number(options_, row.key, row.missing);
            break;
        case OptionConversion::FiniteFloat:
            v.number = finiteFloat(reader_.number(options_, row.key, row.missing));
            break;
        case OptionConversion::Boolean:
            v.flag = reader_.boolean(options_, row.key, row.missing != 0);
            break;
        case OptionConversion::PhaseFromLevel:
            // The level is kept beside the phase derived from it, so value can still give the
            // level as read.
            v.level = reader_.int32(options_, row.key, int32_t(row.missing));
            v.integer = veldkit::drawPhaseForLevel(v.level);
            break;
        case OptionConversion::GroundPhaseFromLevel:
            v.level = reader_.int32(options_, row.key, int32_t(row.missing));
            v.integer = veldkit::drawPhaseForLevel(v.level, MAP_DRAW_AFTER_GRATICULE);
            break;
        case OptionConversion::ColorString: {
            // As reader_.string reads it; a missing key reads as "", which is no mistake of its own.
            napi_value raw = reader_.property(options_, row.key);
            napi_valuetype t = napi_undefined;
            napi_typeof(reader_.env(), raw, &t);
            if (t == napi_undefined) {
                v.text.clear();
                v.color = StringUtil::parseColorStrToInt(v.text);
            } else {
                v.color = colorOption(reader_, raw, row.key, CallAdvice::kNoIndex, &v.text);
            }
            break;
        }
        case OptionConversion::Time: {
            bool clamped = false;
            v.integer = veldkit::clampedTime(reader_.number(options_, row.key, row.missing), clamped);
            if (clamped) ++clampedTimes_;
            break;
        }
        case OptionConversion::List:
        case OptionConversion::Object:
            // Returning rather than breaking skips store, as nothing was read for these rows.
            return;
    }
    if (row.store) row.store(record_, v);
}

void OptionWalk::read(const char* until) {
    for (; next_ < table_.rows.size(); ++next_) {
        const veldkit::OptionRow& row = table_.rows[next_];
        // The cursor stays on the row that stopped it, so the row of until is still unread when
        // read returns.
        if (row.byHand || (until && std::strcmp(row.key, until) == 0)) return;
        readRow(next_);
    }
}

void OptionWalk::byHand(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (next_ >= table_.rows.size() || !table_.rows[next_].byHand ||
            std::strcmp(table_.rows[next_].key, key) != 0) {
            // The parser and its table disagree: a fault of the library, shown by the tests.
            LogUtil::i(reader_.tag(), "option table of %s is out of step at \"%s\"", table_.type, key);
            // The cursor stays on the row that did not match, and the remaining keys are not
            // looked at.
            return;
        }
        ++next_;
    }
}

const veldkit::OptionValue& OptionWalk::value(const char* key) const {
    for (size_t i = 0; i < table_.rows.size(); ++i)
        if (std::strcmp(table_.rows[i].key, key) == 0) return values_[i];
    // An unknown key gets one shared default value, so the returned reference is valid either way.
    static const veldkit::OptionValue none;
    return none;
}

RecordFields recordFields(napi_env env, const veldkit::OptionGroup& group) {
    return RecordFields(env, group.members);
}

}  // namespace orbmap::js
