/*
 * Tests the job-record helpers against a simulated spooler holding one job, id 7 on queue Office,
 * which AddJob rebuilds before each check. GetJobInfo returns one allocated block and its byte
 * size. ReplaceJobString rewrites one string member inside that block, and SetJobInfo writes the
 * record back. The blocks the tests receive go back through Free, so RecordsLeaked can confirm
 * nothing stays allocated. Other checks cover machine-name resolution, the recorded user-name
 * override, and the raw-or-text and other-machine questions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/allocator.h"
#include "platform/sockets.h"
#include "platform/text_codec.h"
#include "queue_fixture.h"
#include "settings/vx_common.h"

namespace {

using kv::CVXCommon;

class JobInfoTest : public QueueTest {
 protected:
  // Each call overwrites job 7 on Office, so loops can reuse the same id. The stored position 4
  // lets the last test see whether SetJobInfo moved the job.
  void AddJob(std::u16string machine, std::u16string datatype = u"NT EMF 1.008") {
    sim::JobConfig job;
    job.machineName = std::move(machine);
    job.userName = u"jdoe";
    job.document = u"Quarterly report";
    job.datatype = std::move(datatype);
    job.parameters = u"PIN=1234";
    job.position = 4;
    sim::machine().Spooler().jobs[u"Office"][7] = job;
  }
  // Maps a null pointer to the text (null), so a comparison reports a missing string instead of
  // dereferencing it.
  static std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : u"(null)"; }
  // Releases a block through the record allocator and clears the caller's pointer, so a later
  // failed call can be checked for leaving it null.
  static void Free(JOB_INFO_2W** info) {
    void* p = *info;
    kv::Release(&p, kv::AllocKind::Record);
    *info = nullptr;
  }
};

TEST_F(JobInfoTest, GrowingAStringMovesEveryMemberWithTheBlock) {
  AddJob(u"\\\\PC07");
  JOB_INFO_2W* info = nullptr;
  DWORD size = 0;
  // size receives the block's byte length, which the bounds check below relies on.
  ASSERT_TRUE(CVXCommon::GetJobInfo(printer_, 7, &info, &size));
  // A DEVMODE inside the block must move with it too.
  info->pDevMode = reinterpret_cast<PDEVMODEW>(reinterpret_cast<BYTE*>(info) + sizeof(JOB_INFO_2W));
  const JOB_INFO_2W* before = info;

  // The new name is longer than the old one, so the block has to grow and the test expects a new
  // address.
  ASSERT_TRUE(CVXCommon::ReplaceJobString(&info, &size, &JOB_INFO_2W::pUserName,
                                          u"a.much.longer.user.name"));
  EXPECT_NE(info, before);
  const auto* start = reinterpret_cast<const BYTE*>(info);
  for (auto m : {&JOB_INFO_2W::pPrinterName, &JOB_INFO_2W::pMachineName, &JOB_INFO_2W::pUserName,
                 &JOB_INFO_2W::pDocument, &JOB_INFO_2W::pDatatype, &JOB_INFO_2W::pParameters}) {
    const auto* p = reinterpret_cast<const BYTE*>(info->*m);
    // Every string pointer must land inside the new block; one left pointing into the old block
    // would dangle once that block is gone.
    EXPECT_TRUE(p >= start && p < start + size);
  }
  // The devmode pointer keeps its offset from the block's start, here sizeof(JOB_INFO_2W), so it
  // moves with the block like the strings.
  EXPECT_EQ(reinterpret_cast<BYTE*>(info->pDevMode),
            const_cast<BYTE*>(start) + sizeof(JOB_INFO_2W));
  EXPECT_EQ(Text(info->pUserName), u"a.much.longer.user.name");
  EXPECT_EQ(Text(info->pDocument), u"Quarterly report");
  EXPECT_EQ(Text(info->pParameters), u"PIN=1234");

  // A shorter text is written in place.
  const JOB_INFO_2W* grown = info;
  ASSERT_TRUE(CVXCommon::ReplaceJobString(&info, &size, &JOB_INFO_2W::pDocument, u"Memo"));
  EXPECT_EQ(info, grown);
  EXPECT_EQ(Text(info->pDocument), u"Memo");
  Free(&info);
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(JobInfoTest, RecordedNetWareNameReplacesTheUser) {
  AddJob(u"\\\\PC07");
  // The ini file records a replacement user name together with a SID. The SID written is the
  // simulated user's own, so the name applies to this user while the machine name stays as queued.
  sim::machine().PutFile(u"C:\\Windows\\vxmnwun.ini",
                         "[NWUSERNAME]\r\nNOVELL=1\r\nNWUSERNAME=netware.user\r\nNWUSERSID=" +
                             platform::Utf8(sim::machine().User().account.user.sid) + "\r\n");
  JOB_INFO_2W* info = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(CVXCommon::GetJobInfo(printer_, 7, &info, &size));
  EXPECT_EQ(Text(info->pUserName), u"netware.user");
  EXPECT_EQ(Text(info->pMachineName), u"\\\\PC07");
  Free(&info);
  // Job 8 does not exist, and info is already null from Free, so this checks that a failed lookup
  // writes no pointer.
  EXPECT_FALSE(CVXCommon::GetJobInfo(printer_, 8, &info, &size));
  EXPECT_EQ(info, nullptr);
}

TEST_F(JobInfoTest, MachineNameResolution) {
  // Hosts are registered under an address family and raw address bytes. The cases below expect a
  // registered name back for the two IPv4 hosts and the IPv6 host, and the original text for
  // everything else.
  sim::machine().Network().AddHost(AF_INET, std::string("\xC0\x00\x02\x07", 4), "ws7.example");
  sim::machine().Network().AddHost(AF_NETBIOS, std::string("\xC0\x00\x02\x08", 4), "WS8");
  std::string v6(16, '\0');
  // A 16-byte IPv6 address with only these bytes set and the rest zero.
  v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = static_cast<char>(0xb8), v6[15] = 7;
  sim::machine().Network().AddHost(AF_INET6, v6, "ws6.example");
  struct Case {
    std::u16string machine;
    DWORD major;
    std::u16string expected;
  } cases[] = {
      {u"\\\\192.0.2.7", 10, u"ws7.example"},
      {u"\\\\192.0.2.8", 10, u"WS8"},
      {u"\\\\192.0.2.9", 10, u"\\\\192.0.2.9"},
      {u"\\\\2001:db8::7", 6, u"ws6.example"},
      {u"\\\\2001:db8::7", 5, u"\\\\2001:db8::7"},
      {u"\\\\PC07", 10, u"\\\\PC07"},
      {u"", 10, u""},
  };
  for (const auto& c : cases) {
    AddJob(c.machine);
    // The IPv6 case resolves with major version 6 but keeps its text with 5, so the version is set
    // for each case.
    sim::machine().SetVersion({c.major, 0, 1000, 1});
    kv::ResetEnvironmentForTesting();  // the version is a once-per-process fact
    JOB_INFO_2W* info = nullptr;
    DWORD size = 0;
    // Only the machine name is expected to change; the document check shows the rest of the record
    // survives resolution.
    ASSERT_TRUE(CVXCommon::GetJobInfoResolved(printer_, 7, &info, &size));
    EXPECT_EQ(Text(info->pMachineName), c.expected);
    EXPECT_EQ(Text(info->pDocument), u"Quarterly report");
    Free(&info);
    EXPECT_EQ(sim::machine().Network().startups, 0);  // stopped in every case
  }
}

TEST_F(JobInfoTest, JobFacts) {
  // The computer name PC07 is what the other-machine check compares the job's machine name
  // against.
  sim::machine().SetRegistryValue(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                  u"ComputerName", REG_SZ, sim::SzBytes(u"PC07"));
  struct Case {
    std::u16string machine;
    std::u16string datatype;
    bool rawOrText;
    bool other;
  } cases[] = {
      {u"\\\\pc07", u"RAW", true, false},
      {u"\\\\PC08", u"RAW [FF appended]", true, true},
      {u"PC07", u"text", true, true},
      {u"\\\\PC07", u"raw", false, false},
      {u"\\\\PC07", u"NT EMF 1.008", false, false},
  };
  // From the table: the name comparison ignores case but needs the leading backslashes. RAW, RAW
  // with trailing text, and text count as raw-or-text, while lowercase raw and the EMF datatype do
  // not.
  for (const auto& c : cases) {
    AddJob(c.machine, c.datatype);
    // The streamed sizes identify the failing case without printing UTF-16 text.
    EXPECT_EQ(CVXCommon::IsRawOrTextJob(printer_, 7), c.rawOrText) << c.datatype.size();
    EXPECT_EQ(CVXCommon::IsJobFromOtherMachine(printer_, 7), c.other) << c.machine.size();
  }
  // A job that does not exist (99) is treated as coming from another machine and as not
  // raw-or-text.
  EXPECT_TRUE(CVXCommon::IsJobFromOtherMachine(printer_, 99));
  EXPECT_FALSE(CVXCommon::IsRawOrTextJob(printer_, 99));
  EXPECT_EQ(RecordsLeaked(), 0);
}

TEST_F(JobInfoTest, SetJobInfoLeavesThePositionAlone) {
  AddJob(u"\\\\PC07");
  JOB_INFO_2W* info = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(CVXCommon::GetJobInfo(printer_, 7, &info, &size));
  ASSERT_TRUE(CVXCommon::ReplaceJobString(&info, &size, &JOB_INFO_2W::pDocument,
                                          u"Quarterly report (stored)"));
  // Position is changed so the test can see SetJobInfo replace it in the caller's record with
  // JOB_POSITION_UNSPECIFIED. The stored position stays 4 while the new document text is saved.
  info->Position = 1;
  ASSERT_TRUE(CVXCommon::SetJobInfo(printer_, 7, info));
  EXPECT_EQ(info->Position, JOB_POSITION_UNSPECIFIED);
  const auto& job = sim::machine().Spooler().jobs[u"Office"][7];
  EXPECT_EQ(job.document, u"Quarterly report (stored)");
  EXPECT_EQ(job.position, 4u);
  Free(&info);
}

}  // namespace
