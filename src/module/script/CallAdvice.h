// What one script call got wrong, told at the default log level: a line per problem, naming
// the call (and so the overlay type) and the key, logged when the call ends. The readers of
// NapiHelpers report into the innermost call's advice; with none open they report nothing.
#pragma once

#include <napi/native_api.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/OptionTable.h"

namespace orbmap::js {

class OptionReader;

class CallAdvice {
  public:
    // call: the module function's name ("addHeatOverlay"); tag: the log tag of its lines.
    CallAdvice(const char* tag, const char* call);
    ~CallAdvice();
    CallAdvice(const CallAdvice&) = delete;
    CallAdvice& operator=(const CallAdvice&) = delete;

    // The innermost open advice, or null (also while info lines are off).
    static CallAdvice* current();
    const char* call() const { return call_; }

    // Keys of `options` the table does not list, and listed keys whose absence hides the
    // overlay. `reads(record, key)` (optional) says whether this record reads a key at all
    // (a style that has no use for it). Script that throws here is cleared and ends the check.
    void checkKeys(napi_env env, napi_value options, const veldkit::OptionTable& table, const void* record,
                   bool (*reads)(const void* record, const char* key) = nullptr);
    // A colour value of `key` (element `index` of a list, or kNoIndex), given as `what` when it
    // is no colour ("'red'", "a number").
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    void colorSeen(const char* key, uint32_t index, const std::string* what);
    // A point list's records: how many, how many were arrays, how many lack a finite
    // coordinate; `fields` names what a point holds ("lat, lng, intensity").
    void pointsSeen(const char* key, uint64_t total, uint64_t arrays, uint64_t unplaced,
                    const std::string& fields);
    void add(std::string line);
    // A call whose map argument names no map the library draws on: `arg` as given, `id` as
    // read, whether the engine knows the map; `outcome` ends the line ("returns undefined").
    void missingMap(napi_env env, napi_value arg, int64_t id, bool engineHasMap, const char* outcome);
    // A call naming an overlay the map does not have: `kind` of overlay ("heat").
    void missingOverlay(int64_t mapId, const char* kind, int64_t id, const char* outcome);

  private:
    struct Colors {
        std::string key;
        uint64_t total = 0, bad = 0;
        std::string first;
        uint32_t firstIndex = kNoIndex;
    };
    struct Points {
        std::string key, fields;
        uint64_t total = 0, arrays = 0, unplaced = 0;
    };

    const char* tag_;
    const char* call_;
    bool active_;
    CallAdvice* previous_;
    std::vector<std::string> lines_;
    std::vector<Colors> colors_;
    std::vector<Points> points_;
};

// The engine's colour integer for a colour value of script, reported to the current advice.
// text: what the value held, for the debug lines.
uint32_t colorOption(const OptionReader& r, napi_value value, const char* key, uint32_t index,
                     std::string* text = nullptr);

}  // namespace orbmap::js
