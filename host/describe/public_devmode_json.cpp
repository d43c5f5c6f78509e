/*
 * Converts the public DEVMODEW of a request to and from JSON through one table, kMembers, which
 * gives each known member its name, width, byte offset, dmFields bit and default. Reading starts
 * from the defaults, checks each given value against its member's type and range, and writes it in
 * place by offset. It gathers the bits of the members given into dmFields unless dmFields itself
 * is given. Writing reads every table member back by the same offsets, so members outside the
 * table are neither set from JSON nor shown.
 */
#include "host/describe/public_devmode_json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text_codec.h"
#include "platform/wide_text.h"

namespace host {

namespace {

enum class Kind { Short, Word, Dword, Text };

struct PublicMember {
  std::string_view name;
  Kind kind;
  std::size_t offset;
  DWORD field;  // its dmFields bit; 0 for members without one
  // The default for the numeric kinds; Text members take theirs from text instead.
  std::int64_t value;
  std::u16string_view text;
};

// The members the JSON form knows, with their defaults.
constexpr PublicMember kMembers[] = {
    {"dmDeviceName", Kind::Text, offsetof(DEVMODEW, dmDeviceName), 0, 0, u"KV LaserPrint PS"},
    {"dmFields", Kind::Dword, offsetof(DEVMODEW, dmFields), 0, 0, {}},
    {"dmOrientation",
     Kind::Short,
     offsetof(DEVMODEW, dmOrientation),
     DM_ORIENTATION,
     DMORIENT_PORTRAIT,
     {}},
    {"dmPaperSize", Kind::Short, offsetof(DEVMODEW, dmPaperSize), DM_PAPERSIZE, DMPAPER_A4, {}},
    {"dmPaperLength", Kind::Short, offsetof(DEVMODEW, dmPaperLength), DM_PAPERLENGTH, 2970, {}},
    {"dmPaperWidth", Kind::Short, offsetof(DEVMODEW, dmPaperWidth), DM_PAPERWIDTH, 2100, {}},
    {"dmScale", Kind::Short, offsetof(DEVMODEW, dmScale), DM_SCALE, 100, {}},
    {"dmCopies", Kind::Short, offsetof(DEVMODEW, dmCopies), DM_COPIES, 1, {}},
    {"dmDefaultSource", Kind::Short, offsetof(DEVMODEW, dmDefaultSource), DM_DEFAULTSOURCE, 15, {}},
    {"dmPrintQuality", Kind::Short, offsetof(DEVMODEW, dmPrintQuality), DM_PRINTQUALITY, 600, {}},
    {"dmColor", Kind::Short, offsetof(DEVMODEW, dmColor), DM_COLOR, DMCOLOR_MONOCHROME, {}},
    {"dmDuplex", Kind::Short, offsetof(DEVMODEW, dmDuplex), DM_DUPLEX, DMDUP_SIMPLEX, {}},
    {"dmYResolution", Kind::Short, offsetof(DEVMODEW, dmYResolution), DM_YRESOLUTION, 600, {}},
    {"dmTTOption", Kind::Short, offsetof(DEVMODEW, dmTTOption), DM_TTOPTION, DMTT_DOWNLOAD, {}},
    {"dmCollate", Kind::Short, offsetof(DEVMODEW, dmCollate), DM_COLLATE, 0, {}},
    {"dmFormName", Kind::Text, offsetof(DEVMODEW, dmFormName), DM_FORMNAME, 0, u"A4"},
    {"dmLogPixels", Kind::Word, offsetof(DEVMODEW, dmLogPixels), 0, 0, {}},
    {"dmNup", Kind::Dword, offsetof(DEVMODEW, dmNup), DM_NUP, 1, {}},
    {"dmICMMethod", Kind::Dword, offsetof(DEVMODEW, dmICMMethod), DM_ICMMETHOD, 1, {}},
    {"dmICMIntent", Kind::Dword, offsetof(DEVMODEW, dmICMIntent), DM_ICMINTENT, 1, {}},
    {"dmMediaType", Kind::Dword, offsetof(DEVMODEW, dmMediaType), DM_MEDIATYPE, 1, {}},
    {"dmDitherType", Kind::Dword, offsetof(DEVMODEW, dmDitherType), DM_DITHERTYPE, 0, {}},
};

// dmDeviceName and dmFormName hold 32 WCHARs each, and one unit is kept for the terminating zero,
// which leaves 31 characters.
constexpr std::size_t kTextUnits = 32;  // both text members

// The member's byte address. Every read and write goes through memcpy at it, so the offset needs
// no alignment for the member's type.
BYTE* At(DEVMODEW* dm, const PublicMember& m) {
  return reinterpret_cast<BYTE*>(dm) + m.offset;
}
const BYTE* At(const DEVMODEW& dm, const PublicMember& m) {
  return reinterpret_cast<const BYTE*>(&dm) + m.offset;
}

void StoreText(DEVMODEW* dm, const PublicMember& m, std::u16string_view text) {
  WCHAR units[kTextUnits] = {};
  // At most 31 units are copied into the zeroed buffer, so the stored text always ends in a zero.
  // All 32 units are then written, which clears the tail of any longer earlier text.
  std::memcpy(units, text.data(), 2 * std::min(text.size(), kTextUnits - 1));
  std::memcpy(At(dm, m), units, sizeof units);
}

void StoreNumber(DEVMODEW* dm, const PublicMember& m, std::int64_t v) {
  switch (m.kind) {
    case Kind::Short: {
      // Truncates to the member's width. PublicDevModeFromJson checks the range first, so a
      // checked value keeps its value; -1 for a Short stays -1.
      const auto s = static_cast<SHORT>(v);
      std::memcpy(At(dm, m), &s, sizeof s);
      break;
    }
    case Kind::Word: {
      const auto w = static_cast<WORD>(v);
      std::memcpy(At(dm, m), &w, sizeof w);
      break;
    }
    case Kind::Dword: {
      const auto d = static_cast<DWORD>(v);
      std::memcpy(At(dm, m), &d, sizeof d);
      break;
    }
    case Kind::Text:
      break;
  }
}

std::int64_t LoadNumber(const DEVMODEW& dm, const PublicMember& m) {
  switch (m.kind) {
    case Kind::Short: {
      SHORT s;
      std::memcpy(&s, At(dm, m), sizeof s);
      // Widened back to 64 bits: a SHORT keeps its sign, while WORD and DWORD come out
      // non-negative.
      return s;
    }
    case Kind::Word: {
      WORD w;
      std::memcpy(&w, At(dm, m), sizeof w);
      return w;
    }
    case Kind::Dword: {
      DWORD d;
      std::memcpy(&d, At(dm, m), sizeof d);
      return d;
    }
    case Kind::Text:
      break;
  }
  return 0;
}

// The JSON range of each numeric kind: a Short from -32768 to 32767, a Word from 0 to 65535, a
// Dword from 0 to 4294967295. Text is never passed here.
std::pair<std::int64_t, std::int64_t> Range(Kind kind) {
  switch (kind) {
    case Kind::Short:
      return {INT16_MIN, INT16_MAX};
    case Kind::Word:
      return {0, UINT16_MAX};
    default:
      return {0, UINT32_MAX};
  }
}

// A linear search of kMembers, with names matched exactly, case included.
const PublicMember* Find(std::string_view name) {
  for (const PublicMember& m : kMembers)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace

DEVMODEW DefaultPublicDevMode() {
  DEVMODEW dm{};
  dm.dmSpecVersion = 0x0401;
  // dmSize covers only the public part; dmDriverExtra stays 0 from the zero-initialisation.
  dm.dmSize = sizeof(DEVMODEW);
  // The table gives dmFields the default 0, so the default record marks no member as set.
  for (const PublicMember& m : kMembers) {
    if (m.kind == Kind::Text)
      StoreText(&dm, m, m.text);
    else
      StoreNumber(&dm, m, m.value);
  }
  return dm;
}

bool PublicDevModeFromJson(const nlohmann::json& object, DEVMODEW* dm, std::string* error) {
  if (!object.is_object()) {
    *error = "the public DEVMODE must be a JSON object";
    return false;
  }
  *dm = DefaultPublicDevMode();
  DWORD given = 0;
  bool fieldsGiven = false;
  for (const auto& [key, value] : object.items()) {
    const PublicMember* m = Find(key);
    if (!m) {
      *error = "unknown DEVMODE member '" + key + "'";
      return false;
    }
    if (m->kind == Kind::Text) {
      if (!value.is_string()) {
        *error = key + ": expected a string";
        return false;
      }
      const std::u16string text = platform::FromUtf8(value.get<std::string>());
      // The size counts UTF-16 units, so a character outside the Basic Multilingual Plane counts
      // as two of the 31.
      if (text.size() > kTextUnits - 1) {
        *error = key + ": longer than 31 characters";
        return false;
      }
      StoreText(dm, *m, text);
    } else {
      const auto [low, high] = Range(m->kind);
      // nlohmann stores a non-negative integer read from JSON text as unsigned and a negative one
      // as signed, so the unsigned case needs only the upper bound. A float or a string fails
      // is_number_integer. For example, 40000 for dmCopies is refused as outside -32768 to 32767.
      if (!value.is_number_integer() ||
          (value.is_number_unsigned()
               ? value.get<std::uint64_t>() > std::uint64_t(high)
               : value.get<std::int64_t>() < low || value.get<std::int64_t>() > high)) {
        *error = key + ": expected an integer from " + std::to_string(low) + " to " +
                 std::to_string(high);
        return false;
      }
      // The checked value fits in int64_t, since every upper bound does.
      StoreNumber(dm, *m, value.get<std::int64_t>());
    }
    // Members whose bit is 0 (dmDeviceName, dmFields, dmLogPixels) add nothing. For example,
    // {"dmCopies":2,"dmPaperSize":9} gives dmFields DM_COPIES | DM_PAPERSIZE.
    given |= m->field;
    fieldsGiven = fieldsGiven || m->name == "dmFields";
  }
  // A given dmFields is kept as written, wherever it appears among the keys, even when it leaves
  // out bits of other members given.
  if (!fieldsGiven) dm->dmFields = given;
  return true;
}

nlohmann::ordered_json PublicDevModeToJson(const DEVMODEW& dm) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const PublicMember& m : kMembers) {
    if (m.kind == Kind::Text) {
      WCHAR units[kTextUnits];
      std::memcpy(units, At(dm, m), sizeof units);
      // The text is read from a local copy, and its length is bounded by kTextUnits, so it stays
      // within the member.
      out[std::string(m.name)] =
          platform::Utf8(std::u16string_view(units, platform::BoundedLength(units, kTextUnits)));
    } else {
      // Numbers are written widened, so a SHORT holding -1 shows as -1, not 65535.
      out[std::string(m.name)] = LoadNumber(dm, m);
    }
  }
  return out;
}

}  // namespace host
