/*
 * Merges a decompressed private record into a fresh working form. MergeDevMode handles a missing
 * input, the duplex device lock and an older version number. It can run a converter into a second
 * working form, and it falls back to defaults when there is no record, the conversion fails or the
 * length is not a working form's. MergeFields zeroes or defaults the output, then lets Walk apply
 * each layout element's merge rule under its carry class from kCarry, then stamps header and
 * derived fields. The printer value named by kUpgradeComplete is set after a conversion in the
 * spooler host.
 */
#include "devmode/devmode_merge.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_operations.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "devmode/public_mirror.h"
#include "devmode/upgrade_settings_info.h"
#include "devmode/version_conversion.h"
#include "diagnostics/allocator.h"
#include "platform/last_error.h"
#include "platform/spooler.h"
#include "platform/wide_text.h"
#include "settings/value_reads.h"
#include "settings/vx_common.h"

namespace kv::devmode {

namespace {

// Printer data value set to kCurrentVersion after a conversion in the spooler host, and deleted
// when there is no input or an older record finds no converter.
constexpr const WCHAR* kUpgradeComplete = u"UpgradeOEMDevModeComplete";
// Compared with dwVersion as stored; a kVersion19 record is renumbered kVersion20 when the
// printer's OldDriverVersion text starts with "5.2".
constexpr DWORD kVersion19 = 0x00010019;
constexpr DWORD kVersion20 = 0x00010020;
// Character limit handed to ReadPrinterText for the OldDriverVersion value.
constexpr std::size_t kOldDriverVersionChars = 64;

// How a field fares when the input is not of the current version (or, for the fold fields,
// when there is no public DEVMODE): most take their defaults, these stay zero.
enum class Carry : std::uint8_t {
  Normal,
  CurrentOnly,  // zero unless the input is of the current version
  Fold,         // as CurrentOnly, and zero without a public DEVMODE
  AlwaysInput,  // from the input whatever its version: the paper the record was made for
};

constexpr std::string_view kCurrentOnlyFields[] = {
    "printerModelCode",
    "colorCapability",
    "pdlType",
    "printProcessorKind",
    "reserved28",
    "reserved32",
    "processingMode",
    "outputMode",
    "reserved44",
    "formChoice",
    "trueTypeMode",
    "option7488",
    "appExeName",
    "appFlags",
    "rawSpoolingAllowed",
    "appName",
    "uiText5",
    "option9224",
    "resolutionLimitMode",
    "option9230",
    "option9232",
    "option9236",
    "manualDuplexSteps",
    "paperText2",
    "option13480",
    "pjlLocationName",
    "forcePlainProcessor",
};
constexpr std::string_view kFoldFields[] = {"foldAdjustCoarseUnits", "foldAdjust1", "foldAdjust2"};
constexpr std::string_view kAlwaysInputFields[] = {"paperSize", "paperLength", "paperWidth"};

// Linear search through SameName so that it can run inside the constexpr initializer of kCarry.
template <std::size_t N>
constexpr bool Lists(const std::string_view (&list)[N], std::string_view name) {
  for (std::string_view n : list)
    if (SameName(n, name)) return true;
  return false;
}

template <std::size_t N>
constexpr bool AllKnown(const std::string_view (&list)[N]) {
  for (std::string_view n : list)
    if (!Locate(n).found) return false;
  return true;
}
// Without this check, a listed name that is missing from the layout would match no field, and the
// field it meant would quietly stay Normal. With it, a renamed or removed field fails to compile.
static_assert(AllKnown(kCurrentOnlyFields) && AllKnown(kFoldFields) &&
              AllKnown(kAlwaysInputFields));

constexpr std::size_t kFieldCount = std::size(layout_data::kFields);

// One entry per field of the layout table, worked out once at compile time.
constexpr std::array<Carry, kFieldCount> kCarry = [] {
  std::array<Carry, kFieldCount> carry{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::string_view name = layout_data::kFields[i].name;
    // A name on several lists takes the first match, in this order: CurrentOnly, then Fold, then
    // AlwaysInput.
    carry[i] = Lists(kCurrentOnlyFields, name)   ? Carry::CurrentOnly
               : Lists(kFoldFields, name)        ? Carry::Fold
               : Lists(kAlwaysInputFields, name) ? Carry::AlwaysInput
                                                 : Carry::Normal;
  }
  return carry;
}();

// Copies one element; text is cut to its field so the output is always terminated.
void CopyElement(BYTE* out, const BYTE* in, std::uint32_t at, FieldType type,
                 std::uint16_t length) {
  const std::uint32_t size = TypeSize(type, length);
  std::memcpy(out + at, in + at, size);
  // Forces the last unit to zero whatever the input held: a WChar field of length 32 gets a zero
  // char16_t at at + 62.
  if (type == FieldType::WChar && length) Store<char16_t>(out + at + 2u * (length - 1), 0);
  // A Char field of length 16 ends with a zero byte at at + 15.
  if (type == FieldType::Char && length) out[at + length - 1] = 0;
}

void WritePublic(BYTE* out, std::uint32_t at, FieldType type, std::uint16_t length,
                 PublicMember member, const DEVMODEW& pub) {
  // Copies at most the smaller of the field size and dmFormName's size. Every other member goes
  // through PublicValue and is stored with StoreInteger, which keeps the low bits.
  if (member == PublicMember::FormName) {
    // Raw bytes of the form name's start, no terminator of its own.
    const std::size_t size = std::min<std::size_t>(TypeSize(type, length), sizeof pub.dmFormName);
    std::memcpy(out + at, pub.dmFormName, size);
    return;
  }
  StoreInteger(out + at, type, PublicValue(pub, member));
}

// Holds one merge's input, output and public DEVMODE (a zero one when absent), and whether the
// input is of the current version, so Element needs only the element's own data.
struct Walk {
  const BYTE* in;
  BYTE* out;
  const DEVMODEW& pub;
  bool current;
  bool hasPublic;

  void Element(Carry carry, MergeRule rule, std::uint32_t at, FieldType type, std::uint16_t length,
               PublicMember member) const {
    switch (rule) {
      case MergeRule::Input:
      case MergeRule::InputThenRule: {
        // Examples: an AlwaysInput field such as paperSize is copied even from an older record. A
        // Fold field of a current input with no public DEVMODE is zeroed. A Normal field of an
        // older input keeps the default that MakeDefaults wrote.
        const bool copy =
            carry == Carry::AlwaysInput || (current && (carry != Carry::Fold || hasPublic));
        if (copy)
          CopyElement(out, in, at, type, length);
        else if (carry != Carry::Normal)
          std::memset(out + at, 0, TypeSize(type, length));
        // Otherwise the default written before stays.
        break;
      }
      // Taken from the public DEVMODE whatever the input's version; with no public DEVMODE, the
      // zero one gives zeros.
      case MergeRule::Public:
        WritePublic(out, at, type, length, member, pub);
        break;
      case MergeRule::Zero:
        std::memset(out + at, 0, TypeSize(type, length));
        break;
      // Left as the earlier pass wrote it (zero for a current input, the default otherwise), for
      // later steps to set.
      case MergeRule::Rule:
        break;
    }
  }

  void Run() const {
    ForEachElement([this](const LayoutElement& e) {
      // e.field indexes kCarry, which has exactly one entry per layout field.
      Element(kCarry[e.field], e.merge, e.at, e.type, e.length, e.pub);
    });
  }
};

// Stores kCurrentVersion as a REG_DWORD under kUpgradeComplete.
void MarkUpgradeComplete(HANDLE printer) {
  const DWORD value = kCurrentVersion;
  SetPrinterDataW(printer, kUpgradeComplete, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                  sizeof value);
}

// Several collated copies need the printer's multiple-original unit, else the job is
// spooled as EMF.
void ApplyCollationRule(const MergeContext& ctx, BYTE* out) {
  const DEVMODEW* pub = ctx.pubIn;
  // Nothing to do without a public DEVMODE or for a single copy.
  if (!pub || pub->dmCopies <= 1) return;
  const auto mulcop = ReadPrinterDword(ctx.printer, nullptr, u"IsMulcopInstalled");
  // If IsMulcopInstalled is missing, the record is unchanged. Only a read of 0, together with
  // DM_COLLATE set and dmCollate equal to 1, clears rawSpoolingAllowed.
  if (mulcop && *mulcop == 0 && (pub->dmFields & DM_COLLATE) && pub->dmCollate == 1)
    Record(out).Set<"rawSpoolingAllowed">(0);
}

// Let unique_ptr hand the converter and the upgrade state to DeleteObject on every return path of
// MergeDevMode.
struct ConverterDeleter {
  void operator()(IConvertOEMDevMode* c) const { DeleteObject(c); }
};
struct UpgradeDeleter {
  void operator()(UpgradeSettingsInfo* u) const { DeleteObject(u); }
};

}  // namespace

DWORD FlipPagesUp(const BYTE* input) {
  const ConstRecord r(input);
  // With manual duplex on, the stored flipPagesUp is kept as it is.
  if (r.Get<"manualDuplex">() == 1) return r.Get<"flipPagesUp">();
  const DWORD pages = r.Get<"pagesPerSheetIndex">();
  // The content counts as turned when "landscape" and "pagesPerSheetIndex is 2 or 4" disagree:
  // portrait with index 2 is turned, landscape with index 2 is not.
  const bool turned = (r.Get<"orientation">() == DMORIENT_LANDSCAPE) != (pages == 2 || pages == 4);
  const SHORT duplex = r.Get<"duplex">();
  // Turned content with vertical duplex, or unturned content with horizontal duplex, gives 1;
  // simplex always gives 0.
  return (turned && duplex == DMDUP_VERTICAL) || (!turned && duplex == DMDUP_HORIZONTAL) ? 1 : 0;
}

void MergeFields(const MergeContext& ctx, const BYTE* input, BYTE* out) {
  const ConstRecord in(input);
  // Read before anything is written. It decides both the starting contents of out and which
  // carried fields are copied.
  const bool current = in.Get<"dwVersion">() == kCurrentVersion;

  // Adjusts the output public DEVMODE before the merge: with trueTypeMode 2 and bitmap TrueType,
  // pdlType 1, 2 or 5 switches it to download.
  if (ctx.pubOut && in.Get<"trueTypeMode">() == 2 && ctx.pubOut->dmTTOption == DMTT_BITMAP) {
    const DWORD pdl = in.Get<"pdlType">();
    if (pdl == 1 || pdl == 2 || pdl == 5) ctx.pubOut->dmTTOption = DMTT_DOWNLOAD;
  }

  // A current input starts from zeros, because Walk copies its fields. An older one starts from
  // the defaults, which Normal fields that are not copied keep.
  if (current)
    std::memset(out, 0, kWorkingFormSize);
  else
    MakeDefaults(ctx.pubIn, out);
  // Gives Walk something to reference when there is no public DEVMODE; hasPublic still lets Fold
  // fields tell the two cases apart.
  const DEVMODEW zero{};
  Walk{input, out, ctx.pubIn ? *ctx.pubIn : zero, current, ctx.pubIn != nullptr}.Run();

  Record rec(out);
  // Header and derived fields are set after the walk, so they override whatever it copied.
  rec.Set<"dwSize">(kStoredSectionSize);
  rec.Set<"dwSignature">(kWorkingSignature);
  rec.Set<"dwVersion">(kCurrentVersion);
  // Element 14 of qualityOptions: 1 for a monochrome input, else 0.
  rec.Set<"qualityOptions">(in.Get<"color">() == DMCOLOR_MONOCHROME ? 1 : 0, 14);
  // Computed from the input, not from out, so a manual-duplex record keeps its own flipPagesUp.
  rec.Set<"flipPagesUp">(FlipPagesUp(input));

  // The collation rule and the upgrade marker apply only to a current-version input.
  if (current) {
    ApplyCollationRule(ctx, out);
    if (ctx.convert && ctx.inSpoolerHost) MarkUpgradeComplete(ctx.printer);
  }
  // The merge has still completed; the error only reports the missing public DEVMODE.
  if (!ctx.pubIn) SetLastError(ERROR_INVALID_DATA);
}

bool MergeDevMode(const MergeContext& ctx, MergeInput in, BYTE* out) {
  // The only direct false. The fallbacks below return MakeDefaults' result, which is true for a
  // non-null out.
  if (!out) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (!in.record) {
    CVXCommon::DeletePrinterDataIfPresent(ctx.printer, kUpgradeComplete);
    return MakeDefaults(ctx.pubIn, out);
  }

  Record input(in.record);
  // This changes the caller's record. Unless the device lock reads "Lock" in any case, a
  // non-manual-duplex input takes its duplex from the public DEVMODE.
  if (ctx.pubIn && input.Get<"manualDuplex">() == 0) {
    std::u16string lock;
    const bool locked =
        CVXCommon::ReadDeviceLock(ctx.printer, &lock) && platform::EqualsIgnoreCase(lock, u"Lock");
    if (!locked) input.Set<"duplex">(ctx.pubIn->dmDuplex);
  }
  if (input.Get<"dwVersion">() == kVersion19) {
    std::u16string version;
    if (ReadPrinterText(ctx.printer, nullptr, u"OldDriverVersion", kOldDriverVersionChars,
                        &version) &&
        version.starts_with(u"5.2"))
      input.Set<"dwVersion">(kVersion20);
  }

  // The decompressed buffer is never shorter than a working form.
  const std::size_t available = std::max<std::size_t>(in.length, kWorkingFormSize);
  // Made from the untouched record pointer and the padded length. A null result means no
  // conversion, and the record is merged as it stands.
  std::unique_ptr<IConvertOEMDevMode, ConverterDeleter> converter(
      CreateConverter(in.record, available));
  std::unique_ptr<UpgradeSettingsInfo, UpgradeDeleter> upgrade;
  // Owns the converted working form; it must live until MergeFields ends, since source may point
  // into it.
  DevModeZLIB second;
  const BYTE* source = in.record;
  std::size_t length = in.length;

  if (converter) {
    BYTE* converted = second.NewWorkingForm();
    // Any failure (no memory, no public DEVMODE, defaults or conversion failing) answers with
    // plain defaults in out.
    if (!converted || !ctx.pubIn || !MakeDefaults(ctx.pubIn, converted) ||
        !converter->Convert(in.record, available, ctx.pubIn, converted))
      return MakeDefaults(ctx.pubIn, out);
    source = converted;
    length = kWorkingFormSize;
    // Created only when a conversion has run; if NewObject gives null, SaveState and Remap are
    // skipped.
    upgrade.reset(NewObject<UpgradeSettingsInfo>());
    if (ctx.convert && ctx.inSpoolerHost) {
      if (upgrade) upgrade->SaveState(ctx.printer, converter->GetVersion());
      MarkUpgradeComplete(ctx.printer);
    }
  } else if (input.Get<"dwVersion">() != kCurrentVersion) {
    CVXCommon::DeletePrinterDataIfPresent(ctx.printer, kUpgradeComplete);
  }

  // A current record handed over in working form, or a stream of another length.
  if (length != kWorkingFormSize) return MakeDefaults(ctx.pubIn, out);

  // source is the converted form, or the input record, which now is known to be exactly
  // kWorkingFormSize bytes.
  MergeFields(ctx, source, out);
  if (upgrade) upgrade->Remap(ctx.printer, ctx.pubOut, out);
  return true;
}

}  // namespace kv::devmode
