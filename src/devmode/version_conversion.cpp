/*
 * Converts a private record written by one of eight earlier driver versions into the current
 * working form. It copies each item listed in the conversion table from that version's offset onto
 * an output already filled with current defaults. CreateConverter checks the record's size and
 * signature fields and picks a converter by its version DWORD. All eight converters share
 * ConvertOEMDevModeBase and differ only in the version they accept and the table column they read.
 * Convert checks both headers, runs the block moves in a fixed order, stops at the first failure
 * and, on success, terminates each text field of the layout.
 */
#include "devmode/version_conversion.h"

#include <cstring>
#include <string>

#include "devmode/conversion_table.h"
#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "diagnostics/allocator.h"

namespace kv::devmode {

namespace {

using conversion::Move;
using conversion::Row;
using conversion::Source;
using conversion::Unit;
using Input = IConvertOEMDevMode::Input;

// Written as two comparisons so that offset + length cannot overflow. Example: offset 10, length
// 6, size 16 is inside; offset 10, length 7 is not; offset 17 fails the first test.
bool Inside(std::size_t offset, std::size_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

// Moves one row's item. A source that lies beyond the input is absent: the output keeps its
// default. A destination outside the working form is a fault of the table.
bool MoveRow(const Row& row, const Source& src, Input input, BYTE* output) {
  // A negative offset marks an item the old version does not have; the output keeps its default
  // and the row succeeds.
  if (src.offset < 0) return true;
  const std::size_t from = static_cast<std::size_t>(src.offset);
  // A source length of zero means the source has the same length as the destination.
  const std::size_t srcLength = src.length ? src.length : row.length;
  switch (row.unit) {
    case Unit::Bytes: {
      // A source longer than the destination, or a destination beyond kWorkingFormSize, fails the
      // conversion. A source beyond the input is skipped and the row still succeeds.
      if (srcLength > row.length || !Inside(row.to, row.length, kWorkingFormSize)) return false;
      if (Inside(from, srcLength, input.size()))
        std::memcpy(output + row.to, input.data() + from, srcLength);
      return true;
    }
    case Unit::Text: {
      // Text lengths count UTF-16 units of two bytes each; StoreWide writes into row.length units
      // from the string loaded at the source.
      if (!Inside(row.to, 2 * std::size_t{row.length}, kWorkingFormSize)) return false;
      if (Inside(from, 2 * srcLength, input.size()))
        StoreWide(output + row.to, row.length, LoadWide(input.data() + from, srcLength), true);
      return true;
    }
    case Unit::Entries: {
      // Entries repeat kPageExceptionCount times, with a source stride of srcLength and a
      // destination stride of row.length. Example: with srcLength 20 and row.length 24, entry 2 is
      // copied from from + 40 to row.to + 48, and the last 4 bytes of each destination entry keep
      // their defaults.
      if (srcLength > row.length ||
          !Inside(row.to, std::size_t{row.length} * conversion::kPageExceptionCount,
                  kWorkingFormSize))
        return false;
      for (std::size_t i = 0; i < conversion::kPageExceptionCount; ++i) {
        const std::size_t at = from + i * srcLength;
        // The first entry that runs past the input ends the copy; that entry and all later ones
        // keep their defaults.
        if (!Inside(at, srcLength, input.size())) break;
        std::memcpy(output + row.to + i * row.length, input.data() + at, srcLength);
      }
      return true;
    }
  }
  // Reached only for a unit value other than the three handled above.
  return false;
}

// Every text field of the working form ends terminated inside its array, whatever a block
// copy brought along.
void TerminateText(BYTE* output) {
  auto terminate = [output](std::uint32_t at, FieldType type, std::uint16_t length) {
    // Zero-length fields are skipped. A field with no terminator anywhere gets one written over
    // its last element.
    if (length == 0) return;
    if (type == FieldType::WChar) {
      for (std::uint16_t i = 0; i < length; ++i)
        if (Load<char16_t>(output + at + 2 * i) == 0) return;
      Store<char16_t>(output + at + 2 * (length - 1), 0);
    } else if (type == FieldType::Char) {
      if (std::memchr(output + at, 0, length) == nullptr) output[at + length - 1] = 0;
    }
  };
  ForEachElement([&](const LayoutElement& e) { terminate(e.at, e.type, e.length); });
}

// One implementation for every source version: the version's column of the table decides
// where each item lies.
class ConvertOEMDevModeBase : public IConvertOEMDevMode {
 public:
  // accepted_ and version_ start out equal. A version absent from the table falls back to column
  // 0.
  explicit ConvertOEMDevModeBase(DWORD version)
      : version_(version),
        accepted_(version),
        column_(conversion::VersionIndex(version).value_or(0)) {}

  bool Convert(const BYTE* input, std::size_t inputSize, const DEVMODEW* publicDM,
               BYTE* output) override {
    // inputSize must cover the header before any of its DWORDs are read.
    if (!input || !publicDM || !output || inputSize < kHeaderSize) return false;
    // The input must carry the stored section size, the working signature and exactly this
    // converter's version at offsets 0, 4 and 8. The output must already be a current working
    // form, which is checked through its version at offset 8.
    if (Load<DWORD>(input) != kStoredSectionSize || Load<DWORD>(input + 4) != kWorkingSignature ||
        Load<DWORD>(input + 8) != accepted_ || Load<DWORD>(output + 8) != kCurrentVersion)
      return false;
    const Input in(input, inputSize);
    // The moves run in this order, and && stops at the first one that fails; the output may then
    // hold part of the conversion, and no text is terminated.
    const bool moved = MoveHeaderAndSingles(in, output) && MovePublicMirror(in, output) &&
                       MoveQualityOptions(in, output) && MoveWatermarkAndScaling(in, output) &&
                       MoveResolutionOptions(in, output) && MoveLayout(in, output) &&
                       MoveJobStorage(in, output) && MoveSeparatorAndAccounting(in, output) &&
                       MovePaperBlock(in, output) && MoveManualDuplexSteps(in, output) &&
                       MoveUserInterfaceBlock(in, output) && MoveStrings(in, output) &&
                       MoveIdentifiers(in, output) && MoveTags(in, output) &&
                       MoveImageShift(in, output) && MovePageExceptions(in, output) &&
                       MoveFoldAdjustments(in, output);
    if (moved) TerminateText(output);
    return moved;
  }

  DWORD GetVersion() const override { return version_; }

  bool MovePublicMirror(Input in, BYTE* out) override { return Rows(Move::PublicMirror, in, out); }
  bool MoveQualityOptions(Input in, BYTE* out) override {
    return Rows(Move::QualityOptions, in, out);
  }
  bool MoveWatermarkAndScaling(Input in, BYTE* out) override {
    // The watermark identifier is written after the block rows are copied, so its value is the one
    // left in the output.
    if (!Rows(Move::WatermarkAndScaling, in, out)) return false;
    SetWatermarkId(in, out);
    return true;
  }
  bool MoveLayout(Input in, BYTE* out) override { return Rows(Move::Layout, in, out); }
  bool MoveJobStorage(Input in, BYTE* out) override { return Rows(Move::JobStorage, in, out); }
  bool MoveSeparatorAndAccounting(Input in, BYTE* out) override {
    return Rows(Move::SeparatorAndAccounting, in, out);
  }
  bool MoveManualDuplexSteps(Input in, BYTE* out) override {
    return Rows(Move::ManualDuplexSteps, in, out);
  }
  bool MoveUserInterfaceBlock(Input in, BYTE* out) override {
    return Rows(Move::UserInterfaceBlock, in, out);
  }
  bool MoveIdentifiers(Input in, BYTE* out) override { return Rows(Move::Identifiers, in, out); }
  bool MoveTags(Input in, BYTE* out) override { return Rows(Move::Tags, in, out); }
  bool MoveImageShift(Input in, BYTE* out) override { return Rows(Move::ImageShift, in, out); }
  bool MovePageExceptions(Input in, BYTE* out) override {
    return Rows(Move::PageExceptions, in, out);
  }
  bool MoveFoldAdjustments(Input in, BYTE* out) override {
    return Rows(Move::FoldAdjustments, in, out);
  }
  bool MoveResolutionOptions(Input in, BYTE* out) override {
    return Rows(Move::ResolutionOptions, in, out);
  }
  bool MovePaperBlock(Input in, BYTE* out) override { return Rows(Move::PaperBlock, in, out); }
  bool MoveStrings(Input in, BYTE* out) override { return Rows(Move::Strings, in, out); }
  bool MoveHeaderAndSingles(Input in, BYTE* out) override {
    return Rows(Move::HeaderAndSingles, in, out);
  }

 private:
  // Scans the whole table for rows of this move, in table order, and stops at the first row that
  // MoveRow rejects.
  bool Rows(Move move, Input in, BYTE* out) const {
    for (const Row& row : conversion::Rows())
      if (row.move == move && !MoveRow(row, row.from[column_], in, out)) return false;
    return true;
  }

  // The identifier of the built-in watermark the old name names exactly, else 0. An old name
  // beyond the input leaves the default identifier, which matches the default name.
  void SetWatermarkId(Input in, BYTE* out) const {
    for (const Row& row : conversion::Rows()) {
      // Only the first watermark row whose destination is offset 248 is used; if there is none,
      // the identifier is left as it is.
      if (row.move != Move::WatermarkAndScaling || row.to != 248) continue;
      const Source& src = row.from[column_];
      // An absent or out-of-range old name returns without setting the identifier.
      if (src.offset < 0 ||
          !Inside(static_cast<std::size_t>(src.offset), 2 * row.length, in.size()))
        return;
      const std::u16string name = LoadWide(in.data() + src.offset, row.length);
      DWORD id = 0;
      for (const auto& builtIn : conversion::kBuiltInWatermarks) {
        // An exact, case-sensitive comparison; when nothing matches, 0 is stored.
        if (name == builtIn.name) {
          id = builtIn.id;
          break;
        }
      }
      Record(out).Set<"watermarkId">(id);
      return;
    }
  }

  const DWORD version_;   // the version reported
  const DWORD accepted_;  // the version an input must carry
  // The column of each row's from array that this version reads.
  const std::size_t column_;
};

class ConvertOEMDevModeVer14 final : public ConvertOEMDevModeBase {
 public:
  // Each version class only fixes the version it passes to the base; all conversion behaviour is
  // shared.
  ConvertOEMDevModeVer14() : ConvertOEMDevModeBase(0x00010014) {}
};
class ConvertOEMDevModeVer15 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer15() : ConvertOEMDevModeBase(0x00010015) {}
};
class ConvertOEMDevModeVer16 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer16() : ConvertOEMDevModeBase(0x00010016) {}
};
class ConvertOEMDevModeVer17 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer17() : ConvertOEMDevModeBase(0x00010017) {}
};
class ConvertOEMDevModeVer18 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer18() : ConvertOEMDevModeBase(0x00010018) {}
};
class ConvertOEMDevModeVer19 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer19() : ConvertOEMDevModeBase(0x00010019) {}
};
class ConvertOEMDevModeVer20 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer20() : ConvertOEMDevModeBase(0x00010020) {}
};
class ConvertOEMDevModeVer21 final : public ConvertOEMDevModeBase {
 public:
  ConvertOEMDevModeVer21() : ConvertOEMDevModeBase(0x00010021) {}
};

}  // namespace

// Checks the same size and signature fields as Convert, then dispatches on the version DWORD at
// offset 8. A null or short record, or any other version, gives null.
IConvertOEMDevMode* CreateConverter(const BYTE* record, std::size_t size) {
  if (!record || size < kHeaderSize) return nullptr;
  if (Load<DWORD>(record) != kStoredSectionSize || Load<DWORD>(record + 4) != kWorkingSignature)
    return nullptr;
  switch (Load<DWORD>(record + 8)) {
    case 0x00010014:
      return NewObject<ConvertOEMDevModeVer14>();
    case 0x00010015:
      return NewObject<ConvertOEMDevModeVer15>();
    case 0x00010016:
      return NewObject<ConvertOEMDevModeVer16>();
    case 0x00010017:
      return NewObject<ConvertOEMDevModeVer17>();
    case 0x00010018:
      return NewObject<ConvertOEMDevModeVer18>();
    case 0x00010019:
      return NewObject<ConvertOEMDevModeVer19>();
    case 0x00010020:
      return NewObject<ConvertOEMDevModeVer20>();
    case 0x00010021:
      return NewObject<ConvertOEMDevModeVer21>();
    default:
      return nullptr;
  }
}

}  // namespace kv::devmode
