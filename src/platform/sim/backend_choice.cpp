/*
 * Turns a KVREND_PLATFORM value into a choice, per facility, between the real and the simulated
 * backend. ParseBackendChoice trims the text and handles "sim" and "real" when either is the whole
 * value. Any other value is split on commas, and each trimmed word is matched against the name
 * table and made real through BackendChoice::SetReal, which refuses facilities the host cannot
 * back. An unknown word and a refused facility each add one warning quoting the whole value, and
 * parsing then continues.
 */
#include "platform/sim/backend_choice.h"

namespace sim {

namespace {

// Indexed by the Facility value, so the order here must match the enum's order.
constexpr std::string_view kNames[kFacilityCount] = {"registry", "files",  "processes", "modules",
                                                     "com",      "locale", "time"};

// Strips only spaces and tabs from both ends; other whitespace stays.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view FacilityName(Facility facility) {
  return kNames[static_cast<int>(facility)];
}

bool BackendChoice::SetReal(Facility facility, bool real) {
  // Clearing a flag always succeeds; setting one fails and leaves the flag unchanged when the host
  // has no real backend for it.
  if (real && !HostHasRealBackend(facility)) return false;
  real_[static_cast<int>(facility)] = real;
  return true;
}

bool BackendChoice::AnyReal() const {
  for (bool r : real_)
    if (r) return true;
  return false;
}

BackendChoice ParseBackendChoice(std::string_view text, std::vector<std::string>* warnings) {
  BackendChoice choice;
  text = Trimmed(text);
  if (text.empty() || text == "sim") return choice;
  const std::string quoted = "KVREND_PLATFORM=" + std::string(text);
  // "real" counts only as the whole value; inside a list it is an unknown word. Every facility is
  // tried, SetReal skips without a word those the host lacks, and a single warning is given only
  // when none became real.
  if (text == "real") {
    for (int i = 0; i < kFacilityCount; ++i) choice.SetReal(static_cast<Facility>(i), true);
    if (!choice.AnyReal())
      warnings->push_back(quoted +
                          ": this system has no real platform facilities; every facility stays "
                          "simulated");
    return choice;
  }
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = Trimmed(text.substr(0, comma));
    // Drops the word and its comma; after the last word, npos empties the text and ends the loop.
    // For "registry,,time" the empty middle word is skipped.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (word.empty()) continue;
    int found = -1;
    // Exact, case-sensitive match, so "Registry" is reported as no facility.
    for (int i = 0; i < kFacilityCount; ++i)
      if (word == kNames[i]) found = i;
    if (found < 0) {
      warnings->push_back(quoted + ": \"" + std::string(word) +
                          "\" is no facility (registry, files, processes, modules, com, locale, "
                          "time, or real or sim alone); it is ignored");
    } else if (!choice.SetReal(static_cast<Facility>(found), true)) {
      warnings->push_back(quoted + ": this system has no real " + std::string(word) +
                          " facility; it stays simulated");
    }
  }
  return choice;
}

}  // namespace sim
