// A per-job record over the job fixture's device object, for calling the stream writers
// directly: route B goes to the core's stream, route C to spooled().
#pragma once

#include <cstring>

#include "frame/per_job_record.h"
#include "jobstream/injection_context.h"
#include "jobstream/injection_dispatcher.h"
#include "support/job_fixture.h"

class WriterTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    std::memset(&record_, 0, sizeof record_);
    record_.driverHelp = &services_;
    std::memcpy(record_.dmCopy, working_.data(), sizeof record_.dmCopy);
    record_.privateDM = record_.dmCopy;
    devobj_.pdevOEM = &record_;
  }
  void TearDown() override {
    devobj_.pdevOEM = nullptr;
    JobTest::TearDown();
  }
  kv::devmode::Record S() { return kv::SettingsOf(&record_); }
  // A Command call's context as the dispatcher builds it.
  kv::InjectionContext Context(kv::ProductClass productClass = kv::ProductClass::Plain,
                               kv::PortKind portKind = kv::kLpt1) {
    return kv::InjectionContext{&devobj_,
                                record_,
                                S(),
                                pub_,
                                common_,
                                kv::OutputRoutes(&devobj_, &services_),
                                kv::PagesPerSheetFor(S().Get<"pagesPerSheetIndex">()),
                                portKind,
                                productClass};
  }
  void ClearOutput() {
    services_.stream().clear();
    spooled().clear();
  }
  kv::PerJobRecord record_;
  kv::CVXRenderCommon common_;
};
