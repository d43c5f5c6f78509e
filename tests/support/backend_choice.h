// A fixture member that puts one facility of the machine on the system's own backend for a
// test: constructed before the fixture's set-up (the choice resets the machine), undone after.
#pragma once

#include "platform/sim/machine.h"

class RealFacility {
 public:
  explicit RealFacility(sim::Facility facility) : before_(sim::machine().Backends()) {
    sim::BackendChoice real = before_;
    real.SetReal(facility, true);
    sim::machine().SetBackends(real);
  }
  ~RealFacility() { sim::machine().SetBackends(before_); }
  RealFacility(const RealFacility&) = delete;
  RealFacility& operator=(const RealFacility&) = delete;

 private:
  sim::BackendChoice before_;
};
