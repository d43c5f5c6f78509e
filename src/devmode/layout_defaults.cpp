/*
 * Builds a default working form: the record is zeroed, then each layout element's default is
 * written at its offset according to its field type. A rule holds a constant number or text, or
 * names a source. The sources are a public DEVMODE member, the user name as given or upper-cased,
 * grayscale from the public color setting, or metric units from the country code.
 */
#include "devmode/layout_defaults.h"

#include <cstring>
#include <string>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/public_mirror.h"
#include "platform/wide_text.h"

namespace kv::devmode {

namespace {

std::int64_t NumberDefault(const DefaultRule& def, PublicMember pub, const DefaultFacts& facts,
                           const DEVMODEW& dm) {
  switch (def.kind) {
    case DefaultKind::FromPublic:
      return PublicValue(dm, pub);
    case DefaultKind::Grayscale:
      // Any color setting other than DMCOLOR_COLOR, including 0 from a null public DEVMODE, gives
      // grayscale 1.
      return dm.dmColor != DMCOLOR_COLOR ? 1 : 0;
    case DefaultKind::MetricUnits:
      return UsesMetricUnits(facts.countryCode) ? 1 : 0;
    default:
      // Other kinds fall back to the rule's value converted to an integer.
      return static_cast<std::int64_t>(def.value);
  }
}

std::u16string TextDefault(const DefaultRule& def, PublicMember pub, const DefaultFacts& facts,
                           const DEVMODEW& dm) {
  switch (def.kind) {
    case DefaultKind::UserNameUpper:
      return AsciiUpper(facts.userName);
    case DefaultKind::UserName:
      return std::u16string(facts.userName);
    case DefaultKind::FromPublic:
      // Among public members only the form name is text; FromPublic text for any other member is
      // empty.
      if (pub == PublicMember::FormName)
        return std::u16string(dm.dmFormName, platform::BoundedLength(dm.dmFormName, CCHFORMNAME));
      return {};
    default:
      return std::u16string(def.text);
  }
}

void WriteDefault(BYTE* at, FieldType type, std::uint16_t length, const DefaultRule& def,
                  PublicMember pub, const DefaultFacts& facts, const DEVMODEW& dm) {
  switch (type) {
    case FieldType::F32:
      // A constant float is converted straight from the rule's value and skips the integer
      // conversion in NumberDefault.
      Store(at, def.kind == DefaultKind::Constant
                    ? static_cast<float>(def.value)
                    : static_cast<float>(NumberDefault(def, pub, facts, dm)));
      break;
    case FieldType::U32:
    case FieldType::I32:
    case FieldType::I16:
      StoreInteger(at, type, NumberDefault(def, pub, facts, dm));
      break;
    case FieldType::WChar:
    case FieldType::WCharRaw:
      StoreWide(at, length, TextDefault(def, pub, facts, dm), type == FieldType::WChar);
      break;
    case FieldType::Char: {
      const std::u16string wide = TextDefault(def, pub, facts, dm);
      // Narrowed unit by unit, so each char keeps only the low byte of its UTF-16 unit.
      StoreNarrow(at, length, std::string(wide.begin(), wide.end()));
      break;
    }
    // Records and reserved space keep the zeros written by FillDefaults.
    case FieldType::Record:
    case FieldType::Reserved:
      break;
  }
}

}  // namespace

std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  // Only a to z change; all other units, including non-ASCII letters, stay as they are.
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
  return out;
}

bool UsesMetricUnits(int c) {
  // Country codes 0–2, 50–59 and 500–599 count as inches; every other code, negatives included,
  // gives metric.
  const bool inches = (c >= 0 && c <= 2) || (c >= 50 && c <= 59) || (c >= 500 && c <= 599);
  return !inches;
}

void FillDefaults(BYTE* record, const DefaultFacts& facts) {
  // A null public DEVMODE reads as a value-initialized one, so defaults taken from public members
  // are 0 and grayscale is 1.
  const DEVMODEW zero{};
  const DEVMODEW& dm = facts.pub ? *facts.pub : zero;
  // The record must hold at least kWorkingFormSize bytes.
  std::memset(record, 0, kWorkingFormSize);
  ForEachElement([&](const LayoutElement& e) {
    WriteDefault(record + e.at, e.type, e.length, e.def, e.pub, facts, dm);
  });
}

}  // namespace kv::devmode
