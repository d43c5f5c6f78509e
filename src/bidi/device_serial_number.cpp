// The serial number the end-of-document usage record takes from the device when no
// serial-number module is configured.
#include <cstring>
#include <string>

#include "bidi/bidi_settings_helper.h"
#include "common/tandor_exception.h"
#include "diagnostics/allocator.h"
#include "frame/driver_module.h"

namespace kv {

namespace {

struct HelperDelete {
  // Returns the helper through DeleteObject, the counterpart of the NewObject call that made it.
  void operator()(CTandorBidiSettingsHelper* helper) const { DeleteObject(helper); }
};

// Only a text value is a serial number.
std::u16string SerialText(const bidi::BidiResult* results) {
  for (const bidi::BidiResult* r = results; r; r = r->next) {
    if (!(r->name == u"SERIAL_NUMBER")) continue;
    // Only the first SERIAL_NUMBER record is read: one without a value or of a non-text kind gives
    // empty text, even if a later record has one.
    if (r->valueLength <= 0 || !r->value || r->valueKind != bidi::kKindText) return {};
    // valueLength is in bytes: 10 bytes give 5 units, and the cut at the first zero drops the
    // stored terminator.
    std::u16string text(static_cast<size_t>(r->valueLength) / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), r->value, text.size() * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
  }
  return {};
}

}  // namespace

// Any exception becomes an empty answer. The driver directory gets a trailing backslash before the
// helper sees it, and a failed query leaves the helper disabled and marked done.
std::u16string SerialNumberFromDevice(HANDLE printer) {
  try {
    std::unique_ptr<CTandorBidiSettingsHelper, HelperDelete> helper(
        NewObject<CTandorBidiSettingsHelper>());
    if (!helper) KV_RAISE(ERROR_NOT_ENOUGH_MEMORY);
    helper->SetEnabled(true);
    CTandorString directory(DriverFilesDirectory());
    if (directory.IsEmpty()) KV_RAISE(ERROR_INVALID_DATA);
    if (!directory.EndsWith(u"\\")) directory += u"\\";
    helper->SetDriverDirectory(directory);
    helper->Setup(printer);
    if (!helper->IsQueryDone() && !helper->Query()) {
      helper->SetEnabled(false);
      helper->SetQueryDone(true);
    }
    return SerialText(helper->GetResults());
  } catch (...) {
    return {};
  }
}

}  // namespace kv
