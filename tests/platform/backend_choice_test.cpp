/*
 * Tests how a text picks which simulated facilities are replaced by real host backends.
 * ParseBackendChoice turns the text into a BackendChoice and collects warnings. A facility ends up
 * real only if the text asks for it and HostHasRealBackend says the host offers one, so the
 * expectations are computed from the host, not fixed. The last test checks that the simulated
 * machine keeps its chosen backends across Reset.
 */
#include "platform/sim/backend_choice.h"

#include <gtest/gtest.h>

#include "platform/sim/machine.h"

namespace {

using sim::Facility;

struct ChoiceCase {
  const char* text;
  std::vector<Facility> asked;  // facilities the text asks to be real
  size_t warningsWhenAllExist;  // words that name no facility
};

TEST(BackendChoiceTest, ValuesGiveTheFacilitiesTheHostHas) {
  const std::vector<Facility> all = {Facility::Registry, Facility::Files, Facility::Processes,
                                     Facility::Modules,  Facility::Com,   Facility::Locale,
                                     Facility::Time};
  const ChoiceCase cases[] = {
      {"", {}, 0},
      {"sim", {}, 0},
      {" sim ", {}, 0},
      {"real", all, 0},
      {"registry", {Facility::Registry}, 0},
      {"registry, processes,", {Facility::Registry, Facility::Processes}, 0},
      {"time,rgistry", {Facility::Time}, 1},
      {"Registry", {}, 1},  // names are lower case, as documented
      {"real,registry", {Facility::Registry}, 1},
  };
  // Names are comma-separated, surrounding spaces and empty entries are skipped, and only the
  // exact lower-case name counts. Each unknown word warns once. Inside a list, "real" is itself an
  // unknown word, while the other names still apply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> warnings;
    const sim::BackendChoice choice = sim::ParseBackendChoice(c.text, &warnings);
    size_t missing = 0;
    for (Facility f : all) {
      const bool asked = std::find(c.asked.begin(), c.asked.end(), f) != c.asked.end();
      EXPECT_EQ(choice.Real(f), asked && sim::HostHasRealBackend(f)) << sim::FacilityName(f);
      if (asked && !sim::HostHasRealBackend(f)) ++missing;
    }
    // "real" warns once when the host has nothing; a list warns per facility it lacks.
    const bool realAlone = std::string_view(c.text) == "real";
    // The unknown-word warnings come first. "real" alone adds one warning only if nothing became
    // real. A list adds one warning per asked facility that the host lacks.
    const size_t expected =
        c.warningsWhenAllExist + (realAlone ? (choice.AnyReal() ? 0 : 1) : missing);
    EXPECT_EQ(warnings.size(), expected);
  }
}

TEST(BackendChoiceTest, ALinuxHostKeepsEverythingSimulatedAndSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "this host has real facilities";
#else
  std::vector<std::string> warnings;
  const sim::BackendChoice choice = sim::ParseBackendChoice("real", &warnings);
  EXPECT_FALSE(choice.AnyReal());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("KVREND_PLATFORM=real"), std::string::npos);
  EXPECT_NE(warnings[0].find("stays simulated"), std::string::npos);
  sim::BackendChoice registry;
  // On a host without real backends, SetReal refuses and the facility stays simulated.
  EXPECT_FALSE(registry.SetReal(Facility::Registry, true));
  EXPECT_FALSE(registry.Real(Facility::Registry));
#endif
}

TEST(BackendChoiceTest, TheMachineKeepsItsChoiceAcrossResets) {
  const sim::BackendChoice before = sim::machine().Backends();
  sim::BackendChoice chosen;
  chosen.SetReal(Facility::Registry, true);
  sim::machine().SetBackends(chosen);
  // After Reset the registry is real only where the host can provide it, and facilities not chosen
  // stay simulated.
  sim::machine().Reset();
  EXPECT_EQ(sim::machine().UsesReal(Facility::Registry),
            sim::HostHasRealBackend(Facility::Registry));
  EXPECT_FALSE(sim::machine().UsesReal(Facility::Files));
  // Restores the machine's earlier choice so later tests see the backends they started with.
  sim::machine().SetBackends(before);
}

}  // namespace
