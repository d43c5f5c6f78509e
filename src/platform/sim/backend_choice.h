// Which facilities of the machine run on the host system's own (real) implementation instead of
// the simulated one. Chosen once when the machine starts, from KVREND_PLATFORM.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Facility : int { Registry, Files, Processes, Modules, Com, Locale, Time };
inline constexpr int kFacilityCount = 7;

// The facility's name as KVREND_PLATFORM lists it ("registry", "processes", ...).
std::string_view FacilityName(Facility facility);

// Whether this host system has a real backend for the facility (none on POSIX hosts).
bool HostHasRealBackend(Facility facility);

class BackendChoice {
 public:
  bool Real(Facility facility) const { return real_[static_cast<int>(facility)]; }
  // Only facilities the host has a real backend for can be made real.
  bool SetReal(Facility facility, bool real);
  bool AnyReal() const;

 private:
  std::array<bool, kFacilityCount> real_{};
};

// The choice a KVREND_PLATFORM value asks for: empty or "sim" keeps every facility simulated;
// "real" makes real every facility this host has a real backend for; a comma-separated list of
// facility names makes those real. A word that names no facility, or a facility without a real
// backend here, stays simulated with a warning.
BackendChoice ParseBackendChoice(std::string_view text, std::vector<std::string>* warnings);

}  // namespace sim
