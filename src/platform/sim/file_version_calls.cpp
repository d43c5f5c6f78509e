// Version resources from the facts kept per file path. The block is this layout, read back
// within its recorded size: size, signature, fixed info, translations, then counted strings
// (translation key, name, value with its terminator).
#include <cstring>
#include <string>

#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/sim/machine.h"

namespace {

// The block carries this signature, and VerQueryValueW rejects any block without it.
constexpr DWORD kBlockSignature = 0x4956564B;  // "KVVI"
// The fixed info starts after the size and signature dwords, 8 bytes in. The translation count
// follows right after it.
constexpr size_t kFixedAt = 8;
constexpr size_t kTranslationsAt = kFixedAt + sizeof(VS_FIXEDFILEINFO);

void PutDword(std::string& out, DWORD v) {
  out.append(reinterpret_cast<const char*>(&v), 4);
}

// The count includes the terminator: "abc" writes n = 4, then 6 bytes of text and 2 zero bytes, 10
// bytes in all.
void PutText(std::string& out, std::u16string_view s) {
  const WORD n = static_cast<WORD>(s.size() + 1);
  out.append(reinterpret_cast<const char*>(&n), 2);
  out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  out.append(2, '\0');
}

// The size dword is first written as 0 and patched at the end, once the length of everything after
// it is known.
std::string BuildBlock(const sim::VersionFacts& f) {
  std::string out;
  PutDword(out, 0);
  PutDword(out, kBlockSignature);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = kFixedFileInfoSignature;
  fixed.dwStrucVersion = 0x00010000;
  fixed.dwFileVersionMS = f.fileVersionMS;
  fixed.dwFileVersionLS = f.fileVersionLS;
  fixed.dwProductVersionMS = f.productVersionMS;
  fixed.dwProductVersionLS = f.productVersionLS;
  fixed.dwFileFlagsMask = 0x3F;
  fixed.dwFileOS = 0x00040004;  // NT, 32-bit windows
  fixed.dwFileType = 2;         // DLL
  out.append(reinterpret_cast<const char*>(&fixed), sizeof(fixed));
  PutDword(out, static_cast<DWORD>(f.translations.size()));
  // Language goes in the low word and code page in the high word: language 0x0409 with code page
  // 1200 (0x04B0) gives 0x04B00409.
  for (const auto& [lang, cp] : f.translations) PutDword(out, lang | (DWORD{cp} << 16));
  DWORD count = 0;
  // The strings are counted first because the count comes before them. They are then written in
  // map order, each as key, name and value.
  for (const auto& [key, table] : f.strings) count += static_cast<DWORD>(table.size());
  PutDword(out, count);
  for (const auto& [key, table] : f.strings)
    for (const auto& [name, value] : table) {
      PutText(out, key);
      PutText(out, name);
      PutText(out, value);
    }
  const DWORD size = static_cast<DWORD>(out.size());
  std::memcpy(out.data(), &size, 4);
  return out;
}

// The block for a file, or empty with the last error set.
std::string BlockFor(LPCWSTR fileName) {
  // A path without version facts still tells two cases apart. An existing file gives
  // ERROR_RESOURCE_TYPE_NOT_FOUND, and a missing one or a null name gives ERROR_FILE_NOT_FOUND.
  auto guard = sim::machine().lock();
  const auto& files = sim::machine().Resources().files;
  auto it = fileName ? files.find(fileName) : files.end();
  if (it == files.end() || !it->second.version) {
    const bool exists = fileName && GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES;
    SetLastError(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return {};
  }
  return BuildBlock(*it->second.version);
}

// Reads within the block's recorded size.
class BlockReader {
 public:
  // The reader does not own the block. Every read stays within size_, which comes from the block's
  // recorded size.
  BlockReader(const BYTE* block, size_t size) : block_(block), size_(size) {}
  bool Dword(size_t at, DWORD* v) const {
    // `at > size_` is tested before the subtraction, so `size_ - at` cannot wrap.
    if (at > size_ || size_ - at < 4) return false;
    std::memcpy(v, block_ + at, 4);
    return true;
  }
  // A counted text at *at; moves *at past it.
  bool Text(size_t* at, std::u16string_view* text, const BYTE** start) const {
    WORD n = 0;
    if (*at > size_ || size_ - *at < 2) return false;
    std::memcpy(&n, block_ + *at, 2);
    // n counts the terminator, so 0 is malformed. The bound checks that n characters fit after the
    // count. The view leaves the terminator out, and *start points at the first character.
    if (n == 0 || (size_ - *at - 2) / 2 < n) return false;
    *start = block_ + *at + 2;
    *text = std::u16string_view(reinterpret_cast<const char16_t*>(*start), n - 1);
    *at += 2 + size_t{n} * 2;
    return true;
  }

 private:
  const BYTE* block_;
  size_t size_;
};

bool Fail() {
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return false;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle) *handle = 0;
  // The size is the length of the whole built block. It is 0, with the last error set, when the
  // file has no block.
  return static_cast<DWORD>(BlockFor(fileName).size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (!data || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string block = BlockFor(fileName);
  if (block.empty()) return FALSE;
  // A short buffer gets a truncated block whose recorded size is rewritten to size. For a 300-byte
  // block and size 200, the first dword becomes 200, so VerQueryValueW later reads only within
  // those 200 bytes.
  if (size < block.size()) {
    block.resize(size);
    if (size >= 4) std::memcpy(block.data(), &size, 4);
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* base = static_cast<const BYTE*>(block);
  DWORD size = 0, signature = 0;
  // The recorded size in the block itself bounds every later read.
  std::memcpy(&size, base, 4);
  BlockReader r(base, size);
  if (!r.Dword(4, &signature) || signature != kBlockSignature) return Fail();
  const std::u16string_view path(subBlock);
  // "\\" returns the fixed info in place, and the block must be large enough to hold it.
  if (path == u"\\") {
    if (size < kTranslationsAt) return Fail();
    *value = const_cast<BYTE*>(base + kFixedAt);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  DWORD translations = 0;
  // A count above size / 4 cannot fit in the block. Rejecting it also keeps translations * 4 from
  // overflowing.
  if (!r.Dword(kTranslationsAt, &translations) || translations > size / 4) return Fail();
  if (platform::EqualsIgnoreCase(path, u"\\VarFileInfo\\Translation")) {
    // The Dword read already ensured size >= kTranslationsAt + 4, so the subtraction is
    // non-negative. The bytes after the count must hold every entry.
    if (size - kTranslationsAt - 4 < translations * 4) return Fail();
    *value = const_cast<BYTE*>(base + kTranslationsAt + 4);
    *length = translations * 4;
    return TRUE;
  }
  // The path must have the form \StringFileInfo\<key>\<name>, compared without case. The name is
  // everything after the first backslash that follows the key.
  constexpr std::u16string_view kStrings = u"\\StringFileInfo\\";
  if (path.size() <= kStrings.size() ||
      !platform::EqualsIgnoreCase(path.substr(0, kStrings.size()), kStrings))
    return Fail();
  const std::u16string_view rest = path.substr(kStrings.size());
  const size_t slash = rest.find(u'\\');
  if (slash == std::u16string_view::npos) return Fail();
  const std::u16string_view wantKey = rest.substr(0, slash), wantName = rest.substr(slash + 1);
  size_t at = kTranslationsAt + 4 + size_t{translations} * 4;
  DWORD count = 0;
  if (!r.Dword(at, &count)) return Fail();
  at += 4;
  for (DWORD i = 0; i < count; ++i) {
    std::u16string_view key, name, text;
    const BYTE *k, *n, *v;
    // A string triple that does not fit ends the search as not found.
    if (!r.Text(&at, &key, &k) || !r.Text(&at, &name, &n) || !r.Text(&at, &text, &v)) break;
    if (platform::EqualsIgnoreCase(key, wantKey) && platform::EqualsIgnoreCase(name, wantName)) {
      *value = const_cast<BYTE*>(v);
      *length = static_cast<UINT>(text.size() + 1);
      return TRUE;
    }
  }
  return Fail();
}
