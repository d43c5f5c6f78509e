/*
 * Saves a queue's legacy tray and media lists under the Previous key once, inside the spooler, and
 * later translates a converted record's paper sources and media types from the previous numbering
 * to the current one by matching names. SaveState reads the SaveState marker under the upgrade
 * key, marks it pending, copies both legacy lists and then deletes the legacy values. Remap runs
 * only when the marker holds kCurrentVersion. LoadMaps then fills four maps from the Previous and
 * Current lists, and Translate and TranslateSource consult them. Both public calls hold lock_ and
 * set printer_ for their duration, so LoadMaps relies on being called inside one of them.
 */
#include "devmode/upgrade_settings_info.h"

#include <optional>
#include <span>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/spooler_process.h"
#include "devmode/upgrade_lists.h"
#include "platform/spooler.h"
#include "settings/value_reads.h"

namespace kv::devmode {

namespace {

// The names of one kind of list.
struct ListNames {
  // The first three fields name the legacy values under the driver data key (a count, a binary
  // block of records, and the name width passed to ParseLegacyRecords); the last three name the
  // count, indices and names of the Previous and Current lists.
  const WCHAR* legacyCount;
  const WCHAR* legacyRecords;
  std::size_t legacyNameChars;
  const WCHAR* count;
  const WCHAR* indices;
  const WCHAR* names;
};

constexpr ListNames kMediaList = {u"VXMediaCount", u"VXMEDIAINFOREGDATA", kLegacyMediaNameChars,
                                  u"MediaCount",   u"MediaIndices",       u"MediaNames"};
constexpr ListNames kTrayList = {u"VXTrayCount", u"VXTRAYINFOREGDATA", kLegacyTrayNameChars,
                                 u"TrayCount",   u"TrayIndices",       u"TrayNames"};

// Printer data values larger than this are not lists of trays or media.
constexpr DWORD kLargestValue = 1u << 20;

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Gives no value when ReadPrinterBytes fails. The 1 << 20 = 1,048,576-byte cap is passed through,
// and the registry type is kept so callers can reject a value of the wrong type.
std::optional<Value> ReadValue(HANDLE printer, const WCHAR* key, const WCHAR* name) {
  Value v;
  if (!ReadPrinterBytes(printer, key, name, &v.data, &v.type, kLargestValue)) return std::nullopt;
  return v;
}

bool WriteValue(HANDLE printer, const WCHAR* key, const WCHAR* name, DWORD type,
                const std::vector<BYTE>& data) {
  return SetPrinterDataExW(printer, key, name, type, data.data(),
                           static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

// The 4 is the size of the DWORD passed by address.
bool WriteDword(HANDLE printer, const WCHAR* key, const WCHAR* name, DWORD value) {
  return SetPrinterDataExW(printer, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           4) == ERROR_SUCCESS;
}

// Copies one legacy list into the Previous lists. Only the records actually present are
// written, and the count says how many there are.
bool CopyLegacyList(HANDLE printer, const ListNames& list) {
  // A missing or zero legacy count means there is no list to copy, and SaveState then fails as a
  // whole.
  const auto count = ReadPrinterDword(printer, kPrinterDriverDataKey, list.legacyCount);
  if (!count || *count == 0) return false;
  const auto records = ReadValue(printer, kPrinterDriverDataKey, list.legacyRecords);
  if (!records || records->type != REG_BINARY || records->data.empty()) return false;
  // The count read above bounds the parse, but the Previous count written below is the number of
  // entries actually parsed, which may be smaller.
  const std::vector<ListEntry> entries =
      ParseLegacyRecords(records->data, *count, list.legacyNameChars);
  if (entries.empty()) return false;

  // Count, indices and names are written in that order, and the chain stops at the first failed
  // write, so a failure can leave a partial list under the Previous key.
  return WriteDword(printer, kPreviousListsKey, list.count, static_cast<DWORD>(entries.size())) &&
         WriteValue(printer, kPreviousListsKey, list.indices, REG_BINARY, IndexBytes(entries)) &&
         WriteValue(printer, kPreviousListsKey, list.names, REG_MULTI_SZ, NameBytes(entries));
}

std::optional<std::vector<ListEntry>> LoadList(HANDLE printer, const WCHAR* key,
                                               const ListNames& list) {
  // A missing value, a zero count or a wrong registry type yields no list; the binary indices and
  // the multi-string names are parsed separately and then paired by PairList under the stored
  // count.
  const auto count = ReadPrinterDword(printer, key, list.count);
  if (!count || *count == 0) return std::nullopt;
  const auto indices = ReadValue(printer, key, list.indices);
  if (!indices || indices->type != REG_BINARY) return std::nullopt;
  const auto names = ReadValue(printer, key, list.names);
  if (!names || names->type != REG_MULTI_SZ) return std::nullopt;
  return PairList(*count, ParseIndices(indices->data), ParseMultiSz(names->data));
}

// Holds references to the maps loaded by LoadMaps: previous turns an old index into a name, and
// current turns that name into the new index. It must not outlive the members it refers to.
struct Maps {
  const std::map<std::int64_t, std::u16string>& previous;
  const std::map<std::u16string, std::int64_t>& current;
};

// A tray or media value from the previous numbering to the current one; d when it has no
// counterpart.
std::int64_t Translate(std::int64_t v, std::int64_t d, const Maps& maps) {
  // Zero passes through unchanged and negatives take the default. Example: previous {3: "Letter"}
  // and current {"Letter": 5} give 3 → 5; an index of 4 that is absent from previous, or whose
  // name is absent from current, gives d.
  if (v == 0) return 0;
  if (v < 0) return d;
  if (maps.previous.empty() || maps.current.empty()) return d;
  const auto name = maps.previous.find(v);
  if (name == maps.previous.end()) return d;
  const auto index = maps.current.find(name->second);
  return index == maps.current.end() ? d : index->second;
}

constexpr std::int64_t kMediaSourceBase = 1000;
// The number of page exception slots in the record, taken from its layout at compile time; both
// page exception loops in Remap walk this many.
constexpr std::size_t kPageExceptions = SlotOf<"pageExceptions">().count();

// A paper source: a tray up to 1000, above that 1000 plus a media index.
std::int64_t TranslateSource(std::int64_t s, std::int64_t b, const Maps& trays, const Maps& media) {
  // Values up to and including 1000 are tray numbers. Example: 1002 is media index 2; if that maps
  // to 4, the result is 1004. When the media translation comes back as the fallback b, b itself is
  // returned rather than 1000 + b.
  if (s == 0) return 0;
  if (s < 0) return b;
  if (s <= kMediaSourceBase) return Translate(s, b, trays);
  const std::int64_t m = Translate(s - kMediaSourceBase, b, media);
  return m == b ? b : kMediaSourceBase + m;
}

// The printer the object works on, for the length of one call.
class ScopedPrinter {
 public:
  // Points the owner's slot at printer on entry and clears it to null on exit, so printer_ is set
  // only while a public call runs.
  ScopedPrinter(HANDLE& slot, HANDLE printer) : slot_(slot) { slot_ = printer; }
  ~ScopedPrinter() { slot_ = nullptr; }
  ScopedPrinter(const ScopedPrinter&) = delete;
  ScopedPrinter& operator=(const ScopedPrinter&) = delete;

 private:
  HANDLE& slot_;
};

}  // namespace

bool UpgradeSettingsInfo::SaveState(HANDLE printer, DWORD sourceVersion) {
  // Nothing is saved for a null printer, a zero source version, or a caller outside the spooler
  // process.
  if (!printer || sourceVersion == 0 || !IsSpoolerProcess()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // Declared after the lock guard, so it is destroyed first and printer_ is cleared while lock_ is
  // still held.
  const ScopedPrinter scoped(printer_, printer);

  const auto state = ReadPrinterDword(printer, kUpgradeInfoKey, u"SaveState");
  // A marker equal to the source version returns false without writing; a pending marker returns
  // true without copying again.
  if (state && *state == sourceVersion) return false;
  if (state && *state == kSaveStatePending) return true;
  // The pending marker is written before any list is touched. If that write fails, the result only
  // reports whether the marker already held kCurrentVersion.
  if (!WriteDword(printer, kUpgradeInfoKey, u"SaveState", kSaveStatePending))
    return state && *state == kCurrentVersion;

  // Media is copied before trays. If either copy fails, nothing is deleted and the legacy values
  // remain.
  if (!CopyLegacyList(printer, kMediaList) || !CopyLegacyList(printer, kTrayList)) return false;
  for (const ListNames* list : {&kMediaList, &kTrayList}) {
    // The legacy count and records are deleted only after both lists are copied; the first failed
    // delete returns false.
    if (DeletePrinterDataExW(printer, kPrinterDriverDataKey, list->legacyCount) != ERROR_SUCCESS)
      return false;
    if (DeletePrinterDataExW(printer, kPrinterDriverDataKey, list->legacyRecords) != ERROR_SUCCESS)
      return false;
  }
  return true;
}

bool UpgradeSettingsInfo::LoadMaps() {
  // All four maps are emptied before loading, so entries from an earlier call cannot carry over; a
  // failed load can leave them partly filled until the next call.
  previousMedia_.clear();
  previousTrays_.clear();
  currentMedia_.clear();
  currentTrays_.clear();
  struct Load {
    const WCHAR* key;
    const ListNames& list;
    std::map<std::int64_t, std::u16string>* previous;
    std::map<std::u16string, std::int64_t>* current;
  } const loads[] = {
      {kPreviousListsKey, kMediaList, &previousMedia_, nullptr},
      {kCurrentListsKey, kMediaList, nullptr, &currentMedia_},
      {kPreviousListsKey, kTrayList, &previousTrays_, nullptr},
      {kCurrentListsKey, kTrayList, nullptr, &currentTrays_},
  };
  // The four lists load in the table's order, and any missing or malformed list fails the whole
  // load. emplace keeps the first entry for a duplicated index or name.
  for (const Load& load : loads) {
    const auto entries = LoadList(printer_, load.key, load.list);
    if (!entries) return false;
    for (const ListEntry& e : *entries) {
      if (load.previous) load.previous->emplace(e.index, e.name);
      if (load.current) load.current->emplace(e.name, e.index);
    }
  }
  return true;
}

bool UpgradeSettingsInfo::Remap(HANDLE printer, DEVMODEW* publicOut, BYTE* working) {
  if (!printer || !working) return false;
  std::lock_guard<std::mutex> guard(lock_);
  const ScopedPrinter scoped(printer_, printer);

  const auto state = ReadPrinterDword(printer, kUpgradeInfoKey, u"SaveState");
  // Only a marker equal to kCurrentVersion allows translation. An absent or pending marker, or a
  // failed LoadMaps, returns false before the record or publicOut is touched.
  if (!state || *state != kCurrentVersion) return false;
  if (!LoadMaps()) return false;

  const Maps trays{previousTrays_, currentTrays_};
  const Maps media{previousMedia_, currentMedia_};
  Record rec(working);

  // Sources first, each defaulting to the document's own translated source.
  const std::int64_t b = TranslateSource(rec.Get<"documentSource">(), 15, trays, media);
  // The public default source falls back to b, which is the document source translated with 15 as
  // its own fallback. A result of 65536 or more is replaced by 15 before it is narrowed to SHORT.
  if (publicOut) {
    const std::int64_t source = TranslateSource(publicOut->dmDefaultSource, b, trays, media);
    publicOut->dmDefaultSource = static_cast<SHORT>(source >= 65536 ? 15 : source);
  }
  // Paper selection sources are translated for slots 1 to 4, 6 and 7 only; the other slots keep
  // their stored values.
  for (std::size_t i : {1, 2, 3, 4, 6, 7})
    rec.Set<"paperSelection.source">(static_cast<std::int32_t>(TranslateSource(
                                         rec.Get<"paperSelection.source">(i), b, trays, media)),
                                     i);
  rec.Set<"extraSource">(
      static_cast<std::int32_t>(TranslateSource(rec.Get<"extraSource">(), b, trays, media)));
  // Only page exceptions whose inUse flag is nonzero are translated; unused slots keep their
  // stored source.
  for (std::size_t i = 0; i < kPageExceptions; ++i) {
    if (rec.Get<"pageExceptions.inUse">(i) == 0) continue;
    rec.Set<"pageExceptions.source">(static_cast<std::int32_t>(TranslateSource(
                                         rec.Get<"pageExceptions.source">(i), b, trays, media)),
                                     i);
  }

  // Then media values, defaulting to the document's translated media.
  const std::int64_t a = Translate(rec.Get<"documentMedia">(), 1, media);
  // The media fallback a is the document media translated with 1 as its own default. The public
  // media type is read as a signed 32-bit value, so values above 0x7FFFFFFF count as negative and
  // take a.
  if (publicOut)
    publicOut->dmMediaType =
        static_cast<DWORD>(Translate(static_cast<std::int32_t>(publicOut->dmMediaType), a, media));
  // Media are translated for paper selection slots 1 to 6.
  for (std::size_t i : {1, 2, 3, 4, 5, 6})
    rec.Set<"paperSelection.media">(
        static_cast<std::int32_t>(Translate(rec.Get<"paperSelection.media">(i), a, media)), i);
  for (std::size_t i = 0; i < kPageExceptions; ++i) {
    if (rec.Get<"pageExceptions.inUse">(i) == 0) continue;
    rec.Set<"pageExceptions.media">(
        static_cast<std::int32_t>(Translate(rec.Get<"pageExceptions.media">(i), a, media)), i);
  }
  return true;
}

}  // namespace kv::devmode
