/*
 * Converts between UTF-16 and the simulated machine's ANSI encoding, which is read from the
 * machine on every call, so each conversion uses the encoding it reports at that moment.
 */
#include "platform/ansi_text.h"

#include "platform/sim/machine.h"
#include "platform/text_codec.h"

namespace platform {

std::string AnsiEncoding() {
  return sim::machine().AnsiEncoding();
}

std::string ToAnsi(std::u16string_view text) {
  return FromUtf16(text, sim::machine().AnsiEncoding().c_str());
}

std::u16string FromAnsi(std::string_view bytes) {
  return ToUtf16(bytes, sim::machine().AnsiEncoding().c_str());
}

}  // namespace platform
