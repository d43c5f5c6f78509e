// Puts one facility of the machine on the system's own backend, or keeps it simulated, while
// the object lives. As a fixture member it is made before the fixture's set-up (choosing the
// registry, files, processes or modules resets the machine); COM, locale and time can be
// switched inside a test, for one that sets the machine's own locale or time zone up.
#pragma once

#include "platform/sim/machine.h"

class FacilityBackend {
 public:
  FacilityBackend(sim::Facility facility, bool real) : before_(sim::machine().Backends()) {
    sim::BackendChoice choice = before_;
    choice.SetReal(facility, real);
    sim::machine().SetBackends(choice);
  }
  ~FacilityBackend() { sim::machine().SetBackends(before_); }
  FacilityBackend(const FacilityBackend&) = delete;
  FacilityBackend& operator=(const FacilityBackend&) = delete;

 private:
  sim::BackendChoice before_;
};

struct RealFacility : FacilityBackend {
  explicit RealFacility(sim::Facility facility) : FacilityBackend(facility, true) {}
};

struct SimulatedFacility : FacilityBackend {
  explicit SimulatedFacility(sim::Facility facility) : FacilityBackend(facility, false) {}
};
