// The private DEVMODE record's working form as data: every field once, with its offset, type,
// default rule and merge rule. Accessors, defaults, the merge, the JSON view and the tests all
// walk this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/win_types.h"

namespace kv::devmode {

// The last field, altSettingQuery, is a U32 at 14000, so the form ends at 14004 bytes.
inline constexpr DWORD kWorkingFormSize = 14004;
// The three header words dwSize, dwSignature and dwVersion lie at 0, 4 and 8, so the first device
// word, printerModelCode, starts at 12.
inline constexpr DWORD kHeaderSize = 12;
inline constexpr DWORD kWorkingSignature = 0x56584544;  // 'VXED'
inline constexpr DWORD kStoredSignature = 0x56585549;   // 'VXUI'
// The version that the dwVersion default writes. It is not among the eight conversion source
// versions, which end at 0x00010021.
inline constexpr DWORD kCurrentVersion = 0x00010022;

// The storage type of one element. TypeSize gives its bytes, and IsNumber and IsText sort it into
// numbers and text.
enum class FieldType : std::uint8_t {
  U32,
  I32,
  I16,
  // A 4-byte float whose defaults, such as pageScaleFactor's 1.0, DefaultRule's double holds
  // exactly.
  F32,
  WChar,     // `length` UTF-16 units holding a terminated string of at most length-1 characters
  WCharRaw,  // `length` UTF-16 units copied as they are, without a terminator of their own
  Char,      // `length` single bytes holding a terminated string
  // TypeSize returns 0 for it; ElementSize measures it from the end of its last member instead.
  Record,    // elements made of `members`
  // Every Reserved field in kFields merges as Zero.
  Reserved,  // `length` bytes that stay zero: padding, spares and unused ranges
};

// The member of the public DEVMODE a field mirrors or takes its default from.
enum class PublicMember : std::uint8_t {
  // The field neither mirrors the public DEVMODE nor takes its default from it.
  None,
  Orientation,
  Duplex,
  PaperSize,
  PaperLength,
  PaperWidth,
  Copies,
  Collate,
  TTOption,
  Color,
  ICMMethod,
  ICMIntent,
  // formNamePrefix mirrors it as 16 raw UTF-16 units, which have no terminator of their own.
  FormName,
  // Several fields share it: each paperSelection source member, the documentSource alias and
  // separatorSource all default from it.
  DefaultSource,
  MediaType,
};

// How an element's initial value is found; ForEachElement hands out the rule already resolved per
// element by ElementDefault.
enum class DefaultKind : std::uint8_t {
  Constant,    // `value`, or `text` for strings
  FromPublic,  // the field's public member
  // Only qualityOptions element 14 uses it, and that element's merge rule is Rule.
  Grayscale,   // 1 unless the public dmColor is DMCOLOR_COLOR
  // Only jobUserName uses it.
  UserNameUpper,
  // Only accountUserName uses it.
  UserName,
  // Only metricUnits at 4740 uses it.
  MetricUnits,  // 0 for the inch countries, else 1
};

// Where an element's value comes from when a record is merged. ElementMerge applies the
// per-element exceptions before a walk sees the rule.
enum class MergeRule : std::uint8_t {
  Input,          // copied from the input record
  Public,         // taken from the public DEVMODE
  // A default and a merge rule can differ: qualityOptions element 17 defaults to 1 but merges as
  // Zero.
  Zero,           // left zero
  // dwSize, dwSignature, dwVersion, flipPagesUp and qualityOptions element 14 use it.
  Rule,           // computed by the operation that writes the record
  // The job user name, job number, the accounting names and the application name, description and
  // flags use it.
  InputThenRule,  // copied, then possibly replaced by a rule
};

// A default as data: kind says how it is found, `value` holds a number and `text` a string. The
// member a kind does not use stays zero or empty.
struct DefaultRule {
  DefaultKind kind = DefaultKind::Constant;
  double value = 0;  // exact for every 32-bit integer and the float defaults
  // Read only for Constant defaults of text fields; watermarkName and watermarkText get theirs
  // through kNone.
  std::u16string_view text;
};

// A numeric constant, such as Value(-1) for formChoice or Value(1.0) for pageScaleFactor.
constexpr DefaultRule Value(double v) {
  return {DefaultKind::Constant, v, {}};
}
constexpr DefaultRule Text(std::u16string_view t) {
  return {DefaultKind::Constant, 0, t};
}
// A computed default; value and text stay empty because the kind alone says how to find it.
constexpr DefaultRule Computed(DefaultKind kind) {
  return {kind, 0, {}};
}

// An element of an array whose default or merge differs from the field's.
struct ElementRule {
  // The position inside the field's array. ElementDefault and ElementMerge compare it with the
  // element index and take the first match.
  std::uint16_t index;
  DefaultRule def;
  // Input unless given, so an entry that changes only the default also sets the merge to Input
  // rather than keeping the field's merge.
  MergeRule merge = MergeRule::Input;
};

// One part of a Record element, at `offset` from the element's start.
struct Member {
  std::string_view name;
  // Bytes from the element's start; ForEachElement adds it to ElementOffset.
  std::uint16_t offset;
  FieldType type;
  // Units of text or bytes of Reserved, as in Field; 0 for numbers, where TypeSize ignores it.
  std::uint16_t length = 0;
  DefaultRule def = {};
  MergeRule merge = MergeRule::Input;
  PublicMember pub = PublicMember::None;
};

// One named field: a single value, an array of count elements, or an array of Record elements.
// Element i lies at ElementOffset(f, i).
struct Field {
  std::string_view name;
  std::uint32_t offset;  // of the first element
  FieldType type;
  std::uint16_t count = 1;   // elements
  std::uint16_t length = 0;  // units of a text element, bytes of a Reserved range
  std::uint16_t stride = 0;  // bytes from one element to the next; 0 = the offsets in `at`
  DefaultRule def = {};
  // Input unless given, so most fields copy the input record's value on merge.
  MergeRule merge = MergeRule::Input;
  // Read by FromPublic defaults and by Public merges: orientation uses both, duplex only the
  // default.
  PublicMember pub = PublicMember::None;
  // Exceptions to def and merge by index; an index not listed keeps the field's own rules.
  std::span<const ElementRule> elements = {};
  // Used only when type is Record; every element of the array shares this member layout.
  std::span<const Member> members = {};
  // Read only when stride is 0, and then it must hold at least count entries, as kPaperSelectionAt
  // holds eight for paperSelection.
  std::span<const std::uint32_t> at = {};
  // Another name for bytes that a different field owns; left out of walks that write.
  bool alias = false;
};

// Bytes of one non-Record element: 4 for 32-bit numbers and floats, 2 for I16, two per UTF-16
// unit, and one per byte for Char and Reserved. watermarkName's 256 units take 512 bytes, which is
// why watermarkText begins at 248 + 512 = 760.
constexpr std::uint32_t TypeSize(FieldType type, std::uint16_t length) {
  switch (type) {
    case FieldType::U32:
    case FieldType::I32:
    case FieldType::F32:
      return 4;
    case FieldType::I16:
      return 2;
    case FieldType::WChar:
    case FieldType::WCharRaw:
      return 2u * length;
    case FieldType::Char:
    case FieldType::Reserved:
      return length;
    case FieldType::Record:
      // A Record's size depends on its members, which this function cannot see.
      return 0;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

// The four fixed-size numeric types; Record and Reserved count as neither number nor text.
constexpr bool IsNumber(FieldType type) {
  return type == FieldType::U32 || type == FieldType::I32 || type == FieldType::I16 ||
         type == FieldType::F32;
}
constexpr bool IsText(FieldType type) {
  return type == FieldType::WChar || type == FieldType::WCharRaw || type == FieldType::Char;
}

// A member's bytes. The 50-unit WChar page exception name takes 100, which is why `media` starts
// at offset 100.
constexpr std::uint32_t MemberSize(const Member& m) {
  return TypeSize(m.type, m.length);
}

// Bytes of one element (for a Record: up to the end of its last member).
constexpr std::uint32_t ElementSize(const Field& f) {
  // A non-Record element's size follows from its type and length alone.
  if (f.type != FieldType::Record) return TypeSize(f.type, f.length);
  // A Record takes its size from the furthest member end, not the sum of member sizes, so gaps
  // count and member order does not matter. Page exceptions end with extra2 at 116 + 4 = 120,
  // equal to that field's stride; paperSelection members end at 8.
  std::uint32_t end = 0;
  for (const Member& m : f.members)
    if (m.offset + MemberSize(m) > end) end = m.offset + MemberSize(m);
  return end;
}

// With a stride, element i lies i strides past offset: accountFields element 2 is at 5280 + 2 * 70
// = 5420. A single field with neither a stride nor a list lands at offset. Otherwise the listed
// offset is used, so paperSelection element 4 is at 7608.
constexpr std::uint32_t ElementOffset(const Field& f, std::size_t i) {
  return f.stride || f.at.empty() ? f.offset + static_cast<std::uint32_t>(i) * f.stride : f.at[i];
}

namespace layout_data {

using T = FieldType;
using M = MergeRule;
using P = PublicMember;
using D = DefaultKind;

// Exceptions among the 30 quality words: element 14 is Grayscale with merge Rule, and 17 and 29
// merge as Zero. The other listed elements carry constant defaults, and unlisted ones default to
// 0.
inline constexpr ElementRule kQualityOptions[] = {
    {0, Value(1)},           {1, Value(6)},           {14, Computed(D::Grayscale), M::Rule},
    {17, Value(1), M::Zero}, {18, Value(1)},          {20, Value(1)},
    {28, Value(-2)},         {29, Value(0), M::Zero},
};

// Only the last two of the 13 words have defaults, 100 and 1; the others stay 0.
inline constexpr ElementRule kUiSelectionValues[] = {{11, Value(100)}, {12, Value(1)}};

// Constant defaults for 12 of the 16 identifier words; words 8 to 11 are not listed and default to
// 0.
inline constexpr ElementRule kIdentifiers[] = {
    {0, Value(0x43415049)},  {1, Value(0x44575244)},  {2, Value(0x54414753)},
    {3, Value(0x49504143)},  {4, Value(0x46ab3b1b)},  {5, Value(0x45e83487)},
    {6, Value(0x38dfd481)},  {7, Value(0x4b3b5113)},  {12, Value(0xdd9a6900)},
    {13, Value(0x45f82685)}, {14, Value(0x39ea2589)}, {15, Value(0xc87810aa)},
};

// Four pairs lie in the paper block from 3108 and four at 7608, so paperSelection lists offsets
// instead of a stride. The pairs at 7608 fill up to 7640, where paperOption15 begins.
inline constexpr std::uint32_t kPaperSelectionAt[] = {3108, 3120, 3144, 3152,
                                                      7608, 7616, 7624, 7632};

// A source word and a media word, each defaulting from its public member. ForEachElement uses
// these member rules, not the field's def.
inline constexpr Member kPaperSelectionMembers[] = {
    {.name = "source",
     .offset = 0,
     .type = T::I32,
     .def = Computed(D::FromPublic),
     .pub = P::DefaultSource},
    {.name = "media",
     .offset = 4,
     .type = T::I32,
     .def = Computed(D::FromPublic),
     .pub = P::MediaType},
};

// One 120-byte entry. The name takes 100 bytes, and extra2 at 116 is the last word, the one that
// the conversion table moves only from 0x10019 on.
inline constexpr Member kPageExceptionMembers[] = {
    {.name = "name", .offset = 0, .type = T::WChar, .length = 50},
    {.name = "media", .offset = 100, .type = T::I32},
    {.name = "source", .offset = 104, .type = T::I32},
    {.name = "inUse", .offset = 108, .type = T::U32},
    {.name = "extra1", .offset = 112, .type = T::U32},
    {.name = "extra2", .offset = 116, .type = T::U32},
};

// The same string as the first built-in watermark, whose identifier 874 is watermarkId's default;
// watermarkName and watermarkText both use it.
inline constexpr DefaultRule kNone = Text(u" [none]");
inline constexpr DefaultRule kFromPublic = Computed(D::FromPublic);

// In offset order; the JSON view lists fields in this order.
inline constexpr Field kFields[] = {
    // Header
    {.name = "dwSize", .offset = 0, .type = T::U32, .def = Value(5096), .merge = M::Rule},
    {.name = "dwSignature",
     .offset = 4,
     .type = T::U32,
     .def = Value(kWorkingSignature),
     .merge = M::Rule},
    {.name = "dwVersion",
     .offset = 8,
     .type = T::U32,
     .def = Value(kCurrentVersion),
     .merge = M::Rule},
    // Device and processing
    {.name = "printerModelCode", .offset = 12, .type = T::U32},
    {.name = "colorCapability", .offset = 16, .type = T::U32},
    {.name = "pdlType", .offset = 20, .type = T::U32},
    {.name = "printProcessorKind", .offset = 24, .type = T::U32, .def = Value(1)},
    {.name = "reserved28", .offset = 28, .type = T::U32},
    {.name = "reserved32", .offset = 32, .type = T::U32},
    {.name = "processingMode", .offset = 36, .type = T::U32},
    {.name = "outputMode", .offset = 40, .type = T::U32},
    {.name = "reserved44", .offset = 44, .type = T::U32},
    // Public DEVMODE mirror
    {.name = "orientation",
     .offset = 48,
     .type = T::I16,
     .def = kFromPublic,
     .merge = M::Public,
     .pub = P::Orientation},
    {.name = "duplex", .offset = 50, .type = T::I16, .def = kFromPublic, .pub = P::Duplex},
    {.name = "scalePercent", .offset = 52, .type = T::I16, .def = Value(100)},
    {.name = "copies", .offset = 54, .type = T::I16, .merge = M::Public, .pub = P::Copies},
    {.name = "collate", .offset = 56, .type = T::I16, .merge = M::Public, .pub = P::Collate},
    {.name = "ttOption", .offset = 58, .type = T::I16, .merge = M::Public, .pub = P::TTOption},
    {.name = "color", .offset = 60, .type = T::I16, .merge = M::Public, .pub = P::Color},
    {.name = "padding62", .offset = 62, .type = T::Reserved, .length = 2, .merge = M::Zero},
    {.name = "icmMethod", .offset = 64, .type = T::U32, .merge = M::Public, .pub = P::ICMMethod},
    {.name = "icmIntent", .offset = 68, .type = T::U32, .merge = M::Public, .pub = P::ICMIntent},
    {.name = "formNamePrefix",
     .offset = 72,
     .type = T::WCharRaw,
     .length = 16,
     .merge = M::Public,
     .pub = P::FormName},
    {.name = "combinedMediaEmf", .offset = 104, .type = T::U32},
    {.name = "paperSize", .offset = 108, .type = T::I16, .def = kFromPublic, .pub = P::PaperSize},
    {.name = "paperLength",
     .offset = 110,
     .type = T::I16,
     .def = kFromPublic,
     .pub = P::PaperLength},
    {.name = "paperWidth", .offset = 112, .type = T::I16, .def = kFromPublic, .pub = P::PaperWidth},
    {.name = "padding114", .offset = 114, .type = T::Reserved, .length = 2, .merge = M::Zero},
    {.name = "formChoice",
     .offset = 116,
     .type = T::I32,
     .count = 3,
     .stride = 4,
     .def = Value(-1)},
    // Quality options
    {.name = "qualityOptions",
     .offset = 128,
     .type = T::U32,
     .count = 30,
     .stride = 4,
     .elements = kQualityOptions},
    // Watermark and scaling
    {.name = "watermarkName", .offset = 248, .type = T::WChar, .length = 256, .def = kNone},
    {.name = "watermarkText", .offset = 760, .type = T::WChar, .length = 256, .def = kNone},
    {.name = "watermarkFontName", .offset = 1272, .type = T::WChar, .length = 256},
    {.name = "watermarkAngle", .offset = 1784, .type = T::I32, .def = Value(52)},
    {.name = "watermarkSize", .offset = 1788, .type = T::I32, .def = Value(80)},
    {.name = "watermarkAngleMode", .offset = 1792, .type = T::U32},
    {.name = "watermarkDensity", .offset = 1796, .type = T::U32, .def = Value(1)},
    {.name = "watermarkFontStyle", .offset = 1800, .type = T::U32},
    {.name = "watermarkColor", .offset = 1804, .type = T::U32, .def = Value(0xC0C0C0)},
    {.name = "watermarkColorChoice", .offset = 1808, .type = T::U32},
    {.name = "watermarkColor2", .offset = 1812, .type = T::U32, .def = Value(0xC0C0C0)},
    {.name = "watermarkId", .offset = 1816, .type = T::U32, .def = Value(874)},
    {.name = "watermarkSpare", .offset = 1820, .type = T::U32, .merge = M::Zero},
    {.name = "watermarkOption2", .offset = 1824, .type = T::U32},
    {.name = "watermarkEnabled", .offset = 1828, .type = T::U32},
    {.name = "fitToPaper", .offset = 1832, .type = T::U32},
    {.name = "fitToPaperSize",
     .offset = 1836,
     .type = T::U32,
     .def = kFromPublic,
     .pub = P::PaperSize},
    {.name = "fitToPaperScaleContent", .offset = 1840, .type = T::U32, .def = Value(1)},
    {.name = "scaleToPercent", .offset = 1844, .type = T::U32, .def = Value(100)},
    {.name = "scaleWidth", .offset = 1848, .type = T::F32, .merge = M::Zero},
    {.name = "scaleHeight", .offset = 1852, .type = T::F32, .merge = M::Zero},
    {.name = "watermarkFirstPageOnly", .offset = 1856, .type = T::U32},
    {.name = "pageScaleFactor", .offset = 1860, .type = T::F32, .def = Value(1.0)},
    {.name = "watermarkOption3", .offset = 1864, .type = T::U32},
    {.name = "watermarkUseUserName", .offset = 1868, .type = T::U32},
    // Layout and finishing
    {.name = "nupPageBorders", .offset = 1872, .type = T::U32},
    {.name = "layoutOption1", .offset = 1876, .type = T::U32},
    {.name = "pageOrderFlip", .offset = 1880, .type = T::U32},
    {.name = "layoutOption2", .offset = 1884, .type = T::U32},
    {.name = "mirrorImage", .offset = 1888, .type = T::U32},
    {.name = "booklet", .offset = 1892, .type = T::U32},
    {.name = "pagesPerSheetIndex", .offset = 1896, .type = T::U32, .def = Value(1)},
    {.name = "faceUpOutput", .offset = 1900, .type = T::U32},
    {.name = "flipPagesUp", .offset = 1904, .type = T::U32, .merge = M::Rule},
    {.name = "manualDuplex", .offset = 1908, .type = T::U32},
    {.name = "layoutOption4", .offset = 1912, .type = T::U32},
    {.name = "layoutOption5", .offset = 1916, .type = T::U32},
    {.name = "layoutOption6", .offset = 1920, .type = T::U32, .def = Value(1)},
    {.name = "faceUpOutput2", .offset = 1924, .type = T::U32},
    {.name = "manualDuplexDialog", .offset = 1928, .type = T::U32},
    // Job storage
    {.name = "jobStorageEnabled", .offset = 1932, .type = T::U32},
    {.name = "jobStorageOption1", .offset = 1936, .type = T::U32},
    {.name = "jobPinRequired", .offset = 1940, .type = T::U32},
    {.name = "jobPin", .offset = 1944, .type = T::I32, .def = Value(-1)},
    {.name = "jobUserName",
     .offset = 1948,
     .type = T::WChar,
     .length = 257,
     .def = Computed(D::UserNameUpper),
     .merge = M::InputThenRule},
    {.name = "jobName", .offset = 2462, .type = T::WChar, .length = 257},
    {.name = "jobStorageMode", .offset = 2976, .type = T::U32},
    {.name = "jobStorageCheck", .offset = 2980, .type = T::U32},
    {.name = "diskJobModes", .offset = 2984, .type = T::U32, .count = 5, .stride = 4},
    {.name = "spare3004", .offset = 3004, .type = T::Reserved, .length = 4, .merge = M::Zero},
    {.name = "noDiskJobModes", .offset = 3008, .type = T::U32, .count = 5, .stride = 4},
    {.name = "spare3028", .offset = 3028, .type = T::Reserved, .length = 4, .merge = M::Zero},
    {.name = "jobRetentionRequired", .offset = 3032, .type = T::U32},
    {.name = "requiredMemory", .offset = 3036, .type = T::U32},
    {.name = "hardDiskInstalled", .offset = 3040, .type = T::U32},
    {.name = "jobRetentionInstalled", .offset = 3044, .type = T::U32},
    {.name = "installedMemory", .offset = 3048, .type = T::U32},
    {.name = "jobStorageOption2", .offset = 3052, .type = T::U32},
    {.name = "jobUserNameIsCustom", .offset = 3056, .type = T::U32},
    {.name = "jobNameIsCustom", .offset = 3060, .type = T::U32},
    {.name = "jobStorageOption3", .offset = 3064, .type = T::U32, .def = Value(1)},
    {.name = "deviceDuplicateNames", .offset = 3068, .type = T::U32},
    {.name = "duplicateJobHandling", .offset = 3072, .type = T::U32},
    {.name = "duplicateJobAppend", .offset = 3076, .type = T::U32, .def = Value(1)},
    {.name = "autoJobNumbering", .offset = 3080, .type = T::U32},
    {.name = "jobNumber", .offset = 3084, .type = T::U32, .merge = M::InputThenRule},
    {.name = "remoteConnection", .offset = 3088, .type = T::U32, .merge = M::InputThenRule},
    {.name = "secureJobOption", .offset = 3092, .type = T::U32},
    {.name = "secureJobMode", .offset = 3096, .type = T::U32},
    {.name = "jobStorageOption4", .offset = 3100, .type = T::U32},
    {.name = "jobStorageOption5", .offset = 3104, .type = T::I32, .def = Value(-1)},
    // Paper source and media. The eight {source, media} pairs lie at scattered offsets; the
    // first pair is also known as documentSource and documentMedia.
    {.name = "paperSelection",
     .offset = 3108,
     .type = T::Record,
     .count = 8,
     .members = kPaperSelectionMembers,
     .at = kPaperSelectionAt},
    {.name = "documentSource",
     .offset = 3108,
     .type = T::I32,
     .def = kFromPublic,
     .pub = P::DefaultSource,
     .alias = true},
    {.name = "documentMedia",
     .offset = 3112,
     .type = T::I32,
     .def = kFromPublic,
     .pub = P::MediaType,
     .alias = true},
    {.name = "specialPagesEnabled", .offset = 3116, .type = T::U32},
    {.name = "paperOption1", .offset = 3128, .type = T::U32},
    {.name = "paperOption2", .offset = 3132, .type = T::I32, .def = Value(-1)},
    {.name = "paperOption3", .offset = 3136, .type = T::U32},
    {.name = "paperOption4", .offset = 3140, .type = T::U32},
    {.name = "maxResolution", .offset = 3160, .type = T::U32},
    {.name = "extraSource", .offset = 3164, .type = T::I32},
    {.name = "paperOption5", .offset = 3168, .type = T::U32},
    {.name = "paperOption6", .offset = 3172, .type = T::U32},
    {.name = "paperOption7", .offset = 3176, .type = T::U32, .def = Value(2100)},
    {.name = "paperOption8", .offset = 3180, .type = T::U32, .def = Value(2100)},
    {.name = "paperOption9", .offset = 3184, .type = T::U32},
    {.name = "paperOption10", .offset = 3188, .type = T::U32},
    {.name = "paperText", .offset = 3192, .type = T::WChar, .length = 256},
    {.name = "padding3704", .offset = 3704, .type = T::Reserved, .length = 4, .merge = M::Zero},
    {.name = "paperOption11", .offset = 3708, .type = T::U32},
    {.name = "paperOption12", .offset = 3712, .type = T::U32},
    {.name = "paperNames",
     .offset = 3716,
     .type = T::WChar,
     .count = 8,
     .length = 64,
     .stride = 128},
    {.name = "metricUnits", .offset = 4740, .type = T::U32, .def = Computed(D::MetricUnits)},
    {.name = "paperOption13", .offset = 4744, .type = T::U32},
    {.name = "paperOption14", .offset = 4748, .type = T::U32},
    // Separator page and accounting
    {.name = "separatorPage", .offset = 4752, .type = T::U32},
    {.name = "jobFlags", .offset = 4756, .type = T::U32},
    {.name = "separatorSource",
     .offset = 4760,
     .type = T::I32,
     .def = kFromPublic,
     .pub = P::DefaultSource},
    {.name = "separatorMedia",
     .offset = 4764,
     .type = T::I32,
     .def = kFromPublic,
     .pub = P::MediaType},
    {.name = "accountUserName",
     .offset = 4768,
     .type = T::WChar,
     .length = 256,
     .def = Computed(D::UserName),
     .merge = M::InputThenRule},
    {.name = "accountFields",
     .offset = 5280,
     .type = T::WChar,
     .count = 5,
     .length = 35,
     .stride = 70},
    {.name = "padding5630", .offset = 5630, .type = T::Reserved, .length = 2, .merge = M::Zero},
    // User interface
    {.name = "uiSelection", .offset = 5632, .type = T::U32},
    {.name = "uiSelectionName", .offset = 5636, .type = T::WChar, .length = 256},
    {.name = "uiSelectionValues",
     .offset = 6148,
     .type = T::U32,
     .count = 13,
     .stride = 4,
     .elements = kUiSelectionValues},
    // Strings
    {.name = "appDescription",
     .offset = 6200,
     .type = T::WChar,
     .length = 32,
     .merge = M::InputThenRule},
    {.name = "uiText1", .offset = 6264, .type = T::WChar, .length = 32},
    {.name = "uiText2", .offset = 6328, .type = T::WChar, .length = 32},
    {.name = "uiText3", .offset = 6392, .type = T::WChar, .length = 80},
    {.name = "uiText4", .offset = 6552, .type = T::WChar, .length = 80},
    {.name = "unused6712", .offset = 6712, .type = T::Reserved, .length = 512, .merge = M::Zero},
    {.name = "uiText5", .offset = 7224, .type = T::WChar, .length = 82},
    {.name = "manualDuplexSteps", .offset = 7388, .type = T::U32, .count = 24, .stride = 4},
    {.name = "trueTypeMode", .offset = 7484, .type = T::U32, .def = Value(2)},
    {.name = "option7488", .offset = 7488, .type = T::I32, .def = Value(-1)},
    {.name = "appExeName",
     .offset = 7492,
     .type = T::Char,
     .length = 16,
     .merge = M::InputThenRule},
    {.name = "enableFlags",
     .offset = 7508,
     .type = T::U32,
     .count = 25,
     .stride = 4,
     .def = Value(1)},
    {.name = "paperOption15", .offset = 7640, .type = T::U32},
    {.name = "paperOption16", .offset = 7644, .type = T::U32},
    {.name = "paperOption17", .offset = 7648, .type = T::U32},
    {.name = "paperOption18", .offset = 7652, .type = T::U32},
    {.name = "unused7656", .offset = 7656, .type = T::Reserved, .length = 8, .merge = M::Zero},
    {.name = "appFlags", .offset = 7664, .type = T::U32, .merge = M::InputThenRule},
    {.name = "resolutionLimitMode", .offset = 7668, .type = T::U32},
    {.name = "rawSpoolingAllowed",
     .offset = 7672,
     .type = T::U32,
     .def = Value(1),
     .merge = M::InputThenRule},
    {.name = "appName", .offset = 7676, .type = T::WChar, .length = 260, .merge = M::InputThenRule},
    {.name = "padding8196", .offset = 8196, .type = T::Reserved, .length = 2, .merge = M::Zero},
    {.name = "accountingUserName",
     .offset = 8198,
     .type = T::WChar,
     .length = 256,
     .merge = M::InputThenRule},
    {.name = "accountingDomainName",
     .offset = 8710,
     .type = T::WChar,
     .length = 256,
     .merge = M::InputThenRule},
    {.name = "padding9222", .offset = 9222, .type = T::Reserved, .length = 2, .merge = M::Zero},
    {.name = "option9224", .offset = 9224, .type = T::U32},
    {.name = "padding9228", .offset = 9228, .type = T::Reserved, .length = 2, .merge = M::Zero},
    {.name = "option9230", .offset = 9230, .type = T::I16},
    {.name = "option9232", .offset = 9232, .type = T::U32},
    {.name = "option9236", .offset = 9236, .type = T::U32},
    // Tail
    {.name = "paperText2", .offset = 9240, .type = T::WChar, .length = 256},
    {.name = "identifiers",
     .offset = 9752,
     .type = T::U32,
     .count = 16,
     .stride = 4,
     .elements = kIdentifiers},
    {.name = "tag1", .offset = 9816, .type = T::U32, .def = Value(0x48425050)},
    {.name = "tag2", .offset = 9820, .type = T::U32, .def = Value(0x50524541)},
    {.name = "tag3", .offset = 9824, .type = T::U32},
    {.name = "tag4", .offset = 9828, .type = T::U32},
    {.name = "imageShift", .offset = 9832, .type = T::U32, .count = 9, .stride = 4},
    {.name = "pageExceptions",
     .offset = 9868,
     .type = T::Record,
     .count = 30,
     .stride = 120,
     .members = kPageExceptionMembers},
    {.name = "foldAdjustCoarseUnits", .offset = 13468, .type = T::U32},
    {.name = "foldAdjust1", .offset = 13472, .type = T::F32},
    {.name = "foldAdjust2", .offset = 13476, .type = T::F32},
    {.name = "option13480", .offset = 13480, .type = T::U32},
    {.name = "pjlLocationName", .offset = 13484, .type = T::WChar, .length = 256},
    {.name = "forcePlainProcessor", .offset = 13996, .type = T::U32},
    {.name = "altSettingQuery", .offset = 14000, .type = T::U32, .merge = M::Zero},
};

}  // namespace layout_data

// A span over the array in layout_data, which FindField and ForEachElement both read.
inline constexpr std::span<const Field> kFields = layout_data::kFields;

// The default and merge rule of element i of a field (array exceptions applied).
constexpr DefaultRule ElementDefault(const Field& f, std::size_t i) {
  // The first element rule with a matching index wins; without one, the field's default applies.
  for (const ElementRule& r : f.elements)
    if (r.index == i) return r.def;
  return f.def;
}
// qualityOptions element 0, listed only for its default 1, merges as the rule's Input, which here
// equals the field's own merge.
constexpr MergeRule ElementMerge(const Field& f, std::size_t i) {
  for (const ElementRule& r : f.elements)
    if (r.index == i) return r.merge;
  return f.merge;
}

// One element of a field, or one member of a Record element, as the walks over the form see it.
struct LayoutElement {
  std::size_t field;  // index in kFields
  std::uint32_t at;   // offset in the working form
  FieldType type;
  // Units of text or bytes of Reserved. Record members are visited one by one, so no Record type
  // reaches fn from this table.
  std::uint16_t length;
  DefaultRule def;
  // Already resolved: element exceptions for array elements, or the member's own rule for Record
  // members.
  MergeRule merge;
  PublicMember pub;
};

// Calls fn for every element in layout order. Alias fields are left out, since another field
// owns their bytes; a Record element is visited member by member.
template <typename Fn>
constexpr void ForEachElement(Fn&& fn) {
  // Elements come in table order, not strictly by offset. The eight paperSelection pairs are
  // visited together, so those at 7608 to 7639 come before specialPagesEnabled at 3116.
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const Field& f = kFields[k];
    // documentSource and documentMedia overlap the first paperSelection pair at 3108 and 3112;
    // skipping them means each byte is visited once.
    if (f.alias) continue;
    for (std::size_t i = 0; i < f.count; ++i) {
      const std::uint32_t at = ElementOffset(f, i);
      // Each member gets its own call with its own type, default, merge and public member; the
      // field's element rules are not consulted on this path.
      if (f.type == FieldType::Record) {
        for (const Member& m : f.members)
          fn(LayoutElement{k, at + m.offset, m.type, m.length, m.def, m.merge, m.pub});
      } else {
        fn(LayoutElement{k, at, f.type, f.length, ElementDefault(f, i), ElementMerge(f, i), f.pub});
      }
    }
  }
}

// A linear search by name. Alias names such as documentSource are found too, since only the walks
// that write skip aliases; an unknown name gives nullptr.
constexpr const Field* FindField(std::string_view name) {
  for (const Field& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

// Searches a Record's members; a non-Record field has no members and yields nullptr.
constexpr const Member* FindMember(const Field& f, std::string_view name) {
  for (const Member& m : f.members)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace kv::devmode
