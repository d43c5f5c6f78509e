/*
 * Holds, as one constant table, where each moved item of the current working form lay in each of
 * the eight convertible earlier layouts, and exposes it through Rows and VersionIndex. Small
 * constexpr helpers build a row's eight sources from six distinct offsets, since for rows built
 * with Columns two pairs of versions share a place. The helpers also set per-version sizes, shift
 * items of the watermark block and blank versions that lack an item. A caller maps a record's
 * version to a column with VersionIndex, then reads each row's from[column] for the old offset and
 * length.
 */
#include "devmode/conversion_table.h"

namespace kv::devmode::conversion {

namespace {

using Sources = std::array<Source, kVersionCount>;

// The six columns as they differ: 0x10014; 0x10015 and 0x10016; 0x10017 and 0x10018; 0x10019;
// 0x10020; 0x10021.
constexpr Sources Columns(std::int32_t v14, std::int32_t v15, std::int32_t v17, std::int32_t v19,
                          std::int32_t v20, std::int32_t v21) {
  // Fans six offsets out to the eight columns in kSourceVersions order: v15 fills columns 1 and 2,
  // and v17 fills 3 and 4. Each length stays 0, meaning the row's own length. Columns(1856, 1856,
  // 1864, 1864, 1868, 1868) gives 1856, 1856, 1856, 1864, 1864, 1864, 1868, 1868.
  return {{{v14}, {v15}, {v15}, {v17}, {v17}, {v19}, {v20}, {v21}}};
}
constexpr Sources Same(std::int32_t at) {
  // An item at one offset in every earlier layout, as the device words at the start of the record
  // are.
  return Columns(at, at, at, at, at, at);
}
// The same offsets with a per-version number of bytes moved.
constexpr Sources Sized(Sources s, std::uint16_t v14, std::uint16_t v15, std::uint16_t v17,
                        std::uint16_t v19, std::uint16_t v20, std::uint16_t v21) {
  // The same six-to-eight fan-out as Columns, but for sizes; a nonzero length replaces the row's
  // length for that version. For qualityOptions this moves 112 bytes for 0x10014 to 0x10016, 116
  // for 0x10017 to 0x10019, and 120 for the last two.
  const std::uint16_t n[kVersionCount] = {v14, v15, v15, v17, v17, v19, v20, v21};
  for (std::size_t i = 0; i < kVersionCount; ++i) s[i].length = n[i];
  return s;
}
// An item at a fixed distance from the old start of the watermark block.
constexpr Sources kWatermarkStart = Columns(240, 240, 244, 244, 248, 248);
// Adds the item's distance to each column's block start, so the spacing inside the block is kept.
// watermarkText, at distance 512, comes from 752 in 0x10014 and from 760 in 0x10020. That is the
// same 512 bytes after watermarkName that the current form keeps (248 and 760).
constexpr Sources FromWatermark(std::int32_t distance) {
  Sources s = kWatermarkStart;
  for (Source& src : s) src.offset += distance;
  return s;
}
// Only the versions from `first` on have the item.
constexpr Sources Since(Sources s, std::size_t first) {
  // Resets the earlier columns to the default Source, whose offset -1 marks the item as absent.
  // watermarkUseUserName passes first = 3, so 0x10014 to 0x10016 lack it and later versions read
  // it at block start plus 1616.
  for (std::size_t i = 0; i < first; ++i) s[i] = {};
  return s;
}

using M = Move;
using U = Unit;

// One row per destination range, each with its Move group, unit, destination length and eight
// sources. From accountingUserName on, the offsets shift by different amounts between versions, so
// those rows spell out all eight sources. forcePlainProcessor is absent only in 0x10014, and
// altSettingQuery in 0x10014 and 0x10015. Where both exist, they read the same old word, 13844 in
// 0x10016.
constexpr Row kRows[] = {
    // Device words (the word at 20 is refilled when a job starts, never moved).
    {M::HeaderAndSingles, "printerModelCode", 12, U::Bytes, 4, Same(12)},
    {M::HeaderAndSingles, "colorCapability", 16, U::Bytes, 4, Same(16)},
    {M::HeaderAndSingles, "printProcessorKind", 24, U::Bytes, 4, Same(24)},
    {M::HeaderAndSingles, "reserved28", 28, U::Bytes, 4, Same(28)},
    {M::HeaderAndSingles, "reserved32", 32, U::Bytes, 4, Same(32)},
    {M::HeaderAndSingles, "processingMode", 36, U::Bytes, 4, Same(36)},
    {M::HeaderAndSingles, "outputMode", 40, U::Bytes, 4, Same(40)},
    {M::HeaderAndSingles, "reserved44", 44, U::Bytes, 4, Same(44)},
    {M::HeaderAndSingles, "formChoice", 116, U::Bytes, 12, Same(116)},
    {M::PublicMirror, "public mirror", 48, U::Bytes, 68, Same(48)},
    {M::PaperBlock, "duplex", 50, U::Bytes, 2, Same(50)},
    {M::QualityOptions, "qualityOptions", 128, U::Bytes, 120,
     Sized(Same(128), 112, 112, 116, 116, 120, 120)},
    // Watermark and scaling block; `watermarkId` at 1816 is computed from the name.
    {M::WatermarkAndScaling, "watermarkName", 248, U::Text, 256, FromWatermark(0)},
    {M::WatermarkAndScaling, "watermarkText", 760, U::Text, 256, FromWatermark(512)},
    {M::WatermarkAndScaling, "watermarkFontName", 1272, U::Text, 256, FromWatermark(1024)},
    {M::WatermarkAndScaling, "watermarkAngle..watermarkColor2", 1784, U::Bytes, 32,
     FromWatermark(1536)},
    {M::WatermarkAndScaling, "watermarkSpare..watermarkOption3", 1820, U::Bytes, 48,
     FromWatermark(1568)},
    {M::WatermarkAndScaling, "watermarkUseUserName", 1868, U::Bytes, 4,
     Since(FromWatermark(1616), 3)},
    {M::Layout, "layout block", 1872, U::Bytes, 60, Columns(1856, 1856, 1864, 1864, 1868, 1868)},
    {M::JobStorage, "job storage block", 1932, U::Bytes, 1176,
     Sized(Columns(1916, 1916, 1924, 1924, 1928, 1928), 1160, 1160, 1160, 1160, 1160, 1176)},
    {M::PaperBlock, "paper block", 3108, U::Bytes, 1644,
     Columns(3076, 3076, 3084, 3084, 3088, 3104)},
    {M::SeparatorAndAccounting, "separator and accounting block", 4752, U::Bytes, 880,
     Columns(4720, 4720, 4728, 4728, 4732, 4748)},
    {M::UserInterfaceBlock, "user interface block", 5632, U::Bytes, 568,
     Columns(5600, 5600, 5608, 5608, 5612, 5628)},
    // The strings block 6200..6711, string by string so that each ends terminated.
    {M::Strings, "appDescription", 6200, U::Text, 32, Columns(6168, 6168, 6176, 6176, 6180, 6196)},
    {M::Strings, "uiText1", 6264, U::Text, 32, Columns(6232, 6232, 6240, 6240, 6244, 6260)},
    {M::Strings, "uiText2", 6328, U::Text, 32, Columns(6296, 6296, 6304, 6304, 6308, 6324)},
    {M::Strings, "uiText3", 6392, U::Text, 80, Columns(6360, 6360, 6368, 6368, 6372, 6388)},
    {M::Strings, "uiText4", 6552, U::Text, 80, Columns(6520, 6520, 6528, 6528, 6532, 6548)},
    {M::HeaderAndSingles, "uiText5", 7224, U::Text, 82,
     Columns(7192, 7192, 7200, 7200, 7204, 7220)},
    {M::ManualDuplexSteps, "manualDuplexSteps", 7388, U::Bytes, 96,
     Columns(7356, 7356, 7364, 7364, 7368, 7384)},
    {M::HeaderAndSingles, "trueTypeMode", 7484, U::Bytes, 4,
     Columns(7452, 7452, 7460, 7460, 7464, 7480)},
    {M::HeaderAndSingles, "option7488", 7488, U::Bytes, 4,
     Columns(7456, 7456, 7464, 7464, 7468, 7484)},
    {M::HeaderAndSingles, "appExeName", 7492, U::Bytes, 16,
     Columns(7460, 7460, 7468, 7468, 7472, 7488)},
    {M::Layout, "enableFlags", 7508, U::Bytes, 100, Columns(7476, 7476, 7484, 7484, 7488, 7504)},
    {M::PaperBlock, "paperSelection[4..7], paperOption15..18", 7608, U::Bytes, 48,
     Columns(7576, 7576, 7584, 7584, 7588, 7604)},
    {M::HeaderAndSingles, "appFlags", 7664, U::Bytes, 4,
     Columns(7632, 7632, 7640, 7640, 7644, 7660)},
    {M::ResolutionOptions, "resolutionLimitMode", 7668, U::Bytes, 4,
     Columns(7636, 7636, 7644, 7644, 7648, 7664)},
    {M::HeaderAndSingles, "rawSpoolingAllowed", 7672, U::Bytes, 4,
     Columns(7640, 7640, 7648, 7648, 7652, 7668)},
    {M::HeaderAndSingles, "appName", 7676, U::Text, 260,
     Columns(7644, 7644, 7652, 7652, 7656, 7672)},
    {M::Strings,
     "accountingUserName",
     8198,
     U::Text,
     256,
     {{{8164}, {8166}, {8166}, {8174}, {8174}, {8174}, {8178}, {8194}}}},
    {M::Strings,
     "accountingDomainName",
     8710,
     U::Text,
     256,
     {{{8676}, {8678}, {8678}, {8686}, {8686}, {8686}, {8690}, {8706}}}},
    {M::ResolutionOptions,
     "option9224",
     9224,
     U::Bytes,
     4,
     {{{9188}, {9192}, {9192}, {9200}, {9200}, {9200}, {9204}, {9220}}}},
    {M::ResolutionOptions,
     "option9230",
     9230,
     U::Bytes,
     2,
     {{{9194}, {9198}, {9198}, {9206}, {9206}, {9206}, {9210}, {9226}}}},
    {M::HeaderAndSingles,
     "option9232",
     9232,
     U::Bytes,
     4,
     {{{9196}, {9200}, {9200}, {9208}, {9208}, {9208}, {9212}, {9228}}}},
    {M::HeaderAndSingles,
     "option9236",
     9236,
     U::Bytes,
     4,
     {{{9200}, {9204}, {9204}, {9212}, {9212}, {9212}, {9216}, {9232}}}},
    {M::PaperBlock,
     "paperText2",
     9240,
     U::Text,
     256,
     {{{9204}, {9208}, {9208}, {9216}, {9216}, {9216}, {9220}, {9236}}}},
    {M::Identifiers,
     "identifiers",
     9752,
     U::Bytes,
     64,
     {{{9716}, {9720}, {9720}, {9728}, {9728}, {9728}, {9732}, {9748}}}},
    {M::Tags,
     "tag1..tag4",
     9816,
     U::Bytes,
     16,
     {{{9780}, {9784}, {9784}, {9792}, {9792}, {9792}, {9796}, {9812}}}},
    {M::ImageShift,
     "imageShift",
     9832,
     U::Bytes,
     36,
     {{{9796}, {9800}, {9800}, {9808}, {9808}, {9808}, {9812}, {9828}}}},
    // Up to 0x10018 an entry lacks its last word.
    {M::PageExceptions,
     "pageExceptions",
     9868,
     U::Entries,
     120,
     {{{9832, 116},
       {9836, 116},
       {9836, 116},
       {9844, 116},
       {9844, 116},
       {9844, 120},
       {9848, 120},
       {9864, 120}}}},
    {M::FoldAdjustments,
     "fold block",
     13468,
     U::Bytes,
     12,
     {{{13312}, {13316}, {13316}, {13324}, {13324}, {13444}, {13448}, {13464}}}},
    {M::HeaderAndSingles,
     "option13480",
     13480,
     U::Bytes,
     4,
     {{{13324}, {13328}, {13328}, {13336}, {13336}, {13456}, {13460}, {13476}}}},
    {M::HeaderAndSingles,
     "pjlLocationName",
     13484,
     U::Text,
     256,
     {{{13328}, {13332}, {13332}, {13340}, {13340}, {13460}, {13464}, {13480}}}},
    {M::HeaderAndSingles,
     "forcePlainProcessor",
     13996,
     U::Bytes,
     4,
     {{{-1}, {13844}, {13844}, {13852}, {13852}, {13972}, {13976}, {13992}}}},
    // Taken from the same old word as forcePlainProcessor, which 0x10015 did not yet share.
    {M::HeaderAndSingles,
     "altSettingQuery",
     14000,
     U::Bytes,
     4,
     {{{-1}, {-1}, {13844}, {13852}, {13852}, {13972}, {13976}, {13992}}}},
};

}  // namespace

// A linear search of kSourceVersions; the index found is the column to read in every row's `from`.
// Any version not listed, the current 0x00010022 included, yields nullopt, so nothing is
// converted.
std::optional<std::size_t> VersionIndex(DWORD version) {
  for (std::size_t i = 0; i < kVersionCount; ++i)
    if (kSourceVersions[i] == version) return i;
  return std::nullopt;
}

// The rows as a span over static constant storage, in the order written above, so the span stays
// valid for the whole program.
std::span<const Row> Rows() {
  return kRows;
}

}  // namespace kv::devmode::conversion
