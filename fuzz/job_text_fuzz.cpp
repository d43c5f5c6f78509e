// The texts a job brings from the spooler: its parameters (with "/p=", "/j=" and "/d=" values),
// document name, user name and the user name of the settings, through the helpers that read
// and clean them and through document and page start on a real per-job record.
//
// Input: byte 0 chooses the PJL text encoding, byte 1 a byte limit and flags, the rest is
// UTF-16LE text split into fields at the unit 0xFFFF: parameters, document name, spooler user
// name, settings user name.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "devmode/devmode_record.h"
#include "frame/document_facts.h"
#include "frame/per_job_record.h"
#include "fuzz/job_bench.h"
#include "jobstream/job_parameters.h"
#include "jobstream/manual_duplex_dialog.h"
#include "jobstream/pjl_line.h"
#include "jobstream/pjl_text.h"
#include "jobstream/stored_job_names.h"
#include "platform/text_codec.h"

namespace {

constexpr std::u16string_view kEncodings[] = {u"INVALID_VXENCODING", u"UTF8", u"7bitEncoding",
                                              u"8bitEncoding", u"UTF8Subset"};
constexpr char16_t kFieldEnd = 0xFFFF;

[[noreturn]] void Fail() {
  __builtin_trap();
}
void Check(bool holds) {
  if (!holds) Fail();
}

bool Allowed(char16_t c, std::u16string_view encoding) {
  if (c < 0x20 || c == u'"') return false;
  if (encoding == u"8bitEncoding") return c <= 0xFF;
  if (encoding == u"UTF8") return c < 0xD800 || c > 0xDFFF;
  return c <= 0x7E;
}
bool AllAllowed(std::u16string_view text, std::u16string_view encoding) {
  for (char16_t c : text)
    if (!Allowed(c, encoding)) return false;
  return true;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}
// What goes between the quotes of a PJL command: no quote, no control byte.
bool QuotableUtf8(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F) return false;
  return ValidUtf8(s);
}

// The terminated text in a fixed field, which must hold its terminator.
std::u16string_view FieldText(const WCHAR* field, size_t capacity) {
  const size_t n = std::u16string_view(field, capacity).find(u'\0');
  if (n == std::u16string_view::npos) Fail();
  return {field, n};
}

void CheckParameters(std::u16string_view parameters) {
  for (std::u16string_view marker :
       {kv::kPinMarker, kv::kSecureKeyMarker, std::u16string_view(u"/d=")}) {
    const auto after = kv::TextAfterMarker(parameters, marker);
    if (!after) {
      Check(parameters.find(marker) == std::u16string_view::npos);
      continue;
    }
    // A view of the parameters' own tail, right after the first marker.
    Check(after->data() >= parameters.data() &&
          after->data() + after->size() == parameters.data() + parameters.size());
    Check(parameters.substr(0, parameters.size() - after->size()).ends_with(marker));
  }
  const int32_t pin = kv::PinFromParameters(parameters);
  Check(pin >= -1);
  if (pin >= 0) Check(parameters.find(kv::kPinMarker) != std::u16string_view::npos);
}

void CheckCleaning(std::u16string_view text, size_t maxBytes) {
  for (std::u16string_view encoding : kEncodings) {
    std::u16string copy(text);
    kv::SanitizePjlText(copy, encoding);
    Check(AllAllowed(copy, encoding));
    Check(copy.empty() || copy.size() == text.size());

    // The fixed-buffer form, on a buffer that need not hold a terminator yet: exactly its
    // capacity, so a write past it is caught.
    const size_t capacity = 1 + maxBytes % 40;
    std::vector<WCHAR> buffer(capacity, u'x');
    std::copy_n(text.begin(), std::min(text.size(), capacity), buffer.begin());
    kv::SanitizePjlText(buffer.data(), capacity, encoding);
    Check(AllAllowed(FieldText(buffer.data(), capacity), encoding));
  }
  const std::string value = kv::PjlQuotedUtf8(text, maxBytes);
  Check(value.size() <= maxBytes);
  Check(QuotableUtf8(value));
  // A command of the value in a buffer too small for it keeps its quotes and line end.
  std::vector<char> storage(1 + maxBytes % 64);
  kv::BoundedText out(storage.data(), storage.size());
  if (kv::PjlLines().Text("@PJL A=\"").Value(value).Text("\"\n").AppendTo(out)) {
    const std::string_view line = out.View();
    Check(line.starts_with("@PJL A=\"") && line.ends_with("\"\n"));
    Check(QuotableUtf8(line.substr(8, line.size() - 10)));
  }
}

void CheckNames(std::u16string_view document, std::u16string_view encoding, size_t maxBytes,
                uint32_t number) {
  const std::u16string job = kv::JobNameFromDocument(document);
  Check(job.size() <= kv::kStoredNameChars);
  Check(document.find(job) != std::u16string_view::npos);

  std::u16string sanitised(document);
  kv::SanitizePjlText(sanitised, encoding);
  const std::string utf8 = kv::PjlQuotedUtf8(sanitised, kv::kStoredNameChars);
  const std::string numbered = kv::AppendJobNumber(utf8, number);
  const std::string digits = std::to_string(number).substr(0, 4);
  Check(numbered.size() <= kv::kStoredNameChars);
  Check(numbered.ends_with(digits));
  Check(QuotableUtf8(numbered));

  // Any bytes at all: the cut is a prefix within the limit, and a whole text stays whole.
  const std::string_view raw(reinterpret_cast<const char*>(document.data()),
                             document.size() * sizeof(char16_t));
  const std::string_view cut = kv::Utf8Prefix(raw, maxBytes);
  Check(cut.size() <= maxBytes && raw.starts_with(cut));
  Check(!ValidUtf8(raw) || ValidUtf8(cut));
}

// Document and page start on a per-job record whose settings and spooled job carry the texts.
void CheckDocumentStart(const std::vector<std::u16string>& field, std::u16string_view encoding,
                        uint8_t flags, bool raw) {
  static fuzzbench::JobBench bench;
  if (!bench.ready()) Fail();
  sim::JobConfig& job = bench.SpoolJob();
  job = sim::JobConfig{};
  job.parameters = field[0];
  job.document = field[1];
  job.userName = field[2];
  job.datatype = raw ? u"RAW" : u"NT EMF 1.008";

  kv::devmode::Record settings = bench.FreshSettings();
  settings.SetText<"jobUserName">(field[3]);
  settings.Set<"jobStorageMode">(flags & 1);
  settings.Set<"jobNameIsCustom">((flags >> 1) & 1);
  settings.Set<"jobPinRequired">(1);
  settings.Set<"jobPin">(-1);
  bench.Feature("VXPJLEncoding", std::string(encoding.begin(), encoding.end()));

  kv::PerJobRecord* record = bench.Enable();
  if (!record) {
    Check(bench.Disable());
    return;
  }
  const bool withName = !(flags & 4);
  kv::RecordDocumentFacts(bench.devobj(), withName ? field[1].c_str() : nullptr, fuzzbench::kJobId);
  const kv::devmode::Record kept = kv::SettingsOf(record);
  const bool pinWanted = kept.Get<"jobPin">() < 0 && kept.Get<"jobPinRequired">() == 1;
  kv::RecordPageFacts(bench.devobj());

  const std::u16string_view recordEncoding = kv::PjlEncodingName(record->pjlEncoding);
  const std::u16string_view document = FieldText(record->documentName, 256);
  if (withName) Check(std::u16string_view(field[1]).starts_with(document));
  // The user name is cleaned for the printer's encoding unless the job name is typed: then it
  // stays as typed and only its quoted PJL line replaces what could end the quote.
  const std::u16string_view storedUser = FieldText(record->pjlUserName, kv::kStoredNameChars + 1);
  if (kept.Get<"jobNameIsCustom">() == 0)
    Check(AllAllowed(storedUser, recordEncoding));
  else
    Check(storedUser == u"UNTITLED" || kept.Text<"jobUserName">().starts_with(storedUser));
  // A job name from the submission time is the plug-in's own text; one from the document
  // is cleaned like every other.
  const std::u16string_view jobName = FieldText(record->pjlJobName, kv::kStoredNameChars + 1);
  for (char16_t c : jobName) Check(c >= 0x20 && c != u'"');

  // The spooler keeps the parameters as a terminated text.
  const std::u16string_view spooled(field[0].c_str());
  if (pinWanted) Check(kept.Get<"jobPin">() == kv::PinFromParameters(spooled));

  const auto user = kv::ResolvePjlUserName(record, field[2].c_str(), bench.printer());
  // The name passes the printer encoding's filter (8-bit printers take DEL and C1); the quoted
  // line it goes into replaces what is left of the control characters.
  Check(user.has_value() && ValidUtf8(*user) &&
        AllAllowed(platform::FromUtf8(*user), recordEncoding));
  Check(bench.Disable());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const std::u16string_view encoding = kEncodings[choice % std::size(kEncodings)];
  const uint8_t flags = data[1];
  const size_t maxBytes = flags >> 3;  // 0 to 31 bytes
  data += 2, size -= 2;

  std::vector<std::u16string> field(4);
  size_t f = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit;
    std::memcpy(&unit, data + i, 2);
    if (unit == kFieldEnd) {
      if (++f == field.size()) break;
      continue;
    }
    field[f] += unit;
  }

  CheckParameters(field[0]);
  // The dialog marker is looked for with the same search as the others.
  Check(kv::TextAfterMarker(field[0], kv::kDialogShownMarker).has_value() ==
        (field[0].find(kv::kDialogShownMarker) != std::u16string::npos));
  for (const std::u16string& text : field) CheckCleaning(text, maxBytes);
  CheckNames(field[1], encoding, maxBytes, static_cast<uint32_t>(field[0].size() * 7919));
  CheckDocumentStart(field, encoding, flags, (choice / std::size(kEncodings)) & 1);
  return 0;
}
