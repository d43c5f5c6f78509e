// kvrend devmode: shows, compresses, decompresses and packs private DEVMODE records.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devmode/devmode_layout.h"
#include "devmode/devmode_record.h"
#include "devmode/devmode_request.h"
#include "devmode/devmode_zlib.h"
#include "host/commands.h"
#include "host/devmode_json.h"

namespace host {

namespace {

using namespace kv::devmode;

// No record file comes near this; anything larger is refused before it is read whole.
constexpr size_t kLargestInput = 1u << 20;

// Every diagnostic goes to standard error with the command's prefix, which keeps standard output
// for the data written.
void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend devmode: %s\n", message.c_str());
}

// For messages only: "-" is shown as standard input.
std::string Shown(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::optional<std::vector<BYTE>> ReadInput(const std::string& path) {
  // Standard input is used as given and never closed below.
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    Error("cannot open " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::vector<BYTE> data;
  BYTE chunk[8192];
  size_t n = 0;
  // Reads in 8 KiB chunks and stops once more than 1 MiB is held, so a larger input costs at most
  // one chunk over the limit. An input of exactly 1 MiB is still accepted.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    data.insert(data.end(), chunk, chunk + n);
    if (data.size() > kLargestInput) break;
  }
  // The error flag is read before fclose, after which f can no longer be queried.
  const bool failed = std::ferror(f);
  if (f != stdin) std::fclose(f);
  if (failed) {
    Error("cannot read " + Shown(path));
    return std::nullopt;
  }
  if (data.size() > kLargestInput) {
    Error(Shown(path) + ": larger than 1 MiB, not a private DEVMODE record");
    return std::nullopt;
  }
  return data;
}

bool WriteOutput(const std::string& path, const BYTE* data, size_t size) {
  FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (!f) {
    Error("cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  // The close or flush is evaluated before ok is tested, so the file is closed even after a short
  // write. An error that appears only when buffered data is flushed also fails the write. Standard
  // output is flushed, not closed.
  ok = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) Error("cannot write " + (path == "-" ? std::string("standard output") : path));
  return ok;
}

std::string Hex(DWORD v) {
  char text[16];
  // "0x", eight hex digits and the terminating zero fit in the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// A record file as a working form (never shorter than 14004 bytes).
struct Loaded {
  // Holds at least kWorkingFormSize bytes, and more when a stored stream inflates past that size.
  std::vector<BYTE> working;
  size_t length = kWorkingFormSize;  // the stream's inflated length, for a stored form
  // True when the file was a stored form, which lets compress write it back untouched.
  bool wasStored = false;
};

std::optional<Loaded> LoadRecord(const std::string& path, const std::vector<BYTE>& file) {
  const std::string name = Shown(path);
  if (file.size() < kHeaderSize) {
    Error(name + ": " + std::to_string(file.size()) +
          " bytes is too short for a private DEVMODE record (the header alone is 12)");
    return std::nullopt;
  }
  DWORD signature;
  // The signature is the DWORD at byte 4 of either form; the header-size check above keeps that
  // read inside the file.
  std::memcpy(&signature, file.data() + 4, 4);
  Loaded loaded;
  if (signature == kWorkingSignature) {
    // Each form must have its exact size, so a truncated or padded file is refused before it is
    // read as a record.
    if (file.size() != kWorkingFormSize) {
      Error(name + ": a working form ('VXED') is 14004 bytes, this one is " +
            std::to_string(file.size()));
      return std::nullopt;
    }
    loaded.working = file;
    return loaded;
  }
  if (signature != kStoredSignature) {
    Error(name + ": unknown signature " + Hex(signature) +
          " (a stored form has 'VXUI', a working form 'VXED')");
    return std::nullopt;
  }
  if (file.size() != kv::kStoredSectionSize) {
    Error(name + ": a stored form ('VXUI') is 5096 bytes, this one is " +
          std::to_string(file.size()));
    return std::nullopt;
  }
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  // A null pointer or ok false means the stream could not be inflated within kInflateScratchSize.
  const BYTE* working = holder.Decompress(file.data(), file.size(), &ok, &length);
  if (!working || !ok) {
    Error(name + ": the compressed data is damaged or inflates past " +
          std::to_string(kInflateScratchSize) + " bytes");
    return std::nullopt;
  }
  // The copy is at least kWorkingFormSize bytes even when the stream inflates shorter, so the
  // field readers always get a whole working form. A stream of 13000 bytes gives 14004 bytes with
  // length 13000, and show then prints its note.
  loaded.working.assign(working, working + std::max<size_t>(length, kWorkingFormSize));
  loaded.length = length;
  loaded.wasStored = true;
  return loaded;
}

std::optional<std::vector<BYTE>> Compressed(const std::vector<BYTE>& working) {
  DevModeZLIB holder;
  // A null result means the compressed data does not fit the stored form's data area.
  const BYTE* stored = holder.Compress(working.data(), working.size());
  if (!stored) {
    Error("the record does not compress into the " + std::to_string(kStoredDataSize) +
          "-byte data area of the stored form");
    return std::nullopt;
  }
  // The bytes are copied into a vector before holder, which the pointer comes from, goes out of
  // scope.
  return std::vector<BYTE>(stored, stored + kv::kStoredSectionSize);
}

// FILE operands and the -o/--base options of the subcommands.
struct Operands {
  std::vector<std::string> files;
  std::string output;
  std::string base;
};

std::optional<Operands> Parse(const Args& args, size_t from, bool wantsOutput, bool allowsBase,
                              const char* sub) {
  Operands o;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option takes its value only when another argument follows and only for a subcommand that
    // accepts it; otherwise it falls through to the error below. A later -o replaces an earlier
    // one.
    if ((a == "-o" || a == "--output") && wantsOutput && i + 1 < args.size()) {
      o.output = args[++i];
    } else if (a == "--base" && allowsBase && i + 1 < args.size()) {
      o.base = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      Error(std::string(sub) + ": unknown or incomplete option '" + a + "'");
      return std::nullopt;
    } else {
      o.files.push_back(a);
    }
  }
  // Exactly one file operand is needed: none and two are both errors.
  if (o.files.size() != 1) {
    Error(std::string(sub) + ": expected one input file (or - for standard input)");
    return std::nullopt;
  }
  if (wantsOutput && o.output.empty()) {
    Error(std::string(sub) + ": missing -o OUT (or -o - for standard output)");
    return std::nullopt;
  }
  return o;
}

int Show(const Operands& o) {
  const auto file = ReadInput(o.files[0]);
  if (!file) return 1;
  const auto loaded = LoadRecord(o.files[0], *file);
  if (!loaded) return 1;
  // The record is still shown, read with the current layout over the copy, whether that copy is
  // zero-padded or longer.
  if (loaded->length != kWorkingFormSize)
    std::fprintf(stderr,
                 "kvrend devmode: note: the stream inflates to %zu bytes, not 14004; the fields "
                 "are read with the current layout\n",
                 loaded->length);
  const std::string text = DevModeToJson(loaded->working.data()).dump(2) + "\n";
  // Show always writes to standard output and takes no -o.
  return WriteOutput("-", reinterpret_cast<const BYTE*>(text.data()), text.size()) ? 0 : 1;
}

int Compress(const Operands& o) {
  const auto file = ReadInput(o.files[0]);
  if (!file) return 1;
  const auto loaded = LoadRecord(o.files[0], *file);
  if (!loaded) return 1;
  // A stored input is written back byte for byte rather than recompressed, so compressing a stored
  // form is a copy.
  if (loaded->wasStored) return WriteOutput(o.output, file->data(), file->size()) ? 0 : 1;
  const auto stored = Compressed(loaded->working);
  if (!stored) return 1;
  return WriteOutput(o.output, stored->data(), stored->size()) ? 0 : 1;
}

int Decompress(const Operands& o) {
  const auto file = ReadInput(o.files[0]);
  if (!file) return 1;
  const auto loaded = LoadRecord(o.files[0], *file);
  if (!loaded) return 1;
  // A working-form input is written unchanged; a stored one is written as its inflated bytes, at
  // least 14004 of them.
  return WriteOutput(o.output, loaded->working.data(), loaded->working.size()) ? 0 : 1;
}

int Pack(const Operands& o) {
  std::vector<BYTE> working(kWorkingFormSize, 0);
  if (!o.base.empty()) {
    const auto file = ReadInput(o.base);
    if (!file) return 1;
    auto loaded = LoadRecord(o.base, *file);
    if (!loaded) return 1;
    working = std::move(loaded->working);
  } else {
    // Without a base, the zeroed record gets the size, signature and version of a new record of
    // the current version, so the JSON sets only the fields it changes.
    Record rec(working.data());
    rec.Set<"dwSize">(kv::kStoredSectionSize);
    rec.Set<"dwSignature">(kWorkingSignature);
    rec.Set<"dwVersion">(kCurrentVersion);
  }

  const auto text = ReadInput(o.files[0]);
  if (!text) return 1;
  // Parsed without exceptions: bad JSON yields a discarded value rather than throwing.
  const nlohmann::json object = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
  if (object.is_discarded()) {
    Error(Shown(o.files[0]) + ": not valid JSON");
    return 1;
  }
  std::string error;
  if (!ApplyDevModeJson(object, working.data(), &error)) {
    Error(Shown(o.files[0]) + ": " + error);
    return 1;
  }
  // The JSON may overwrite dwSignature, and a record whose signature no longer marks a working
  // form is refused rather than packed.
  if (ConstRecord(working.data()).Get<"dwSignature">() != kWorkingSignature) {
    Error("dwSignature must stay 'VXED' (0x56584544) in the record to pack");
    return 1;
  }
  const auto stored = Compressed(working);
  if (!stored) return 1;
  return WriteOutput(o.output, stored->data(), stored->size()) ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: kvrend devmode show FILE\n"
    "       kvrend devmode compress IN -o OUT\n"
    "       kvrend devmode decompress IN -o OUT\n"
    "       kvrend devmode pack JSON [--base FILE] -o OUT\n\n"
    "show        print a stored (5096-byte, 'VXUI') or working (14004-byte, 'VXED') private\n"
    "            record as JSON, every field by name\n"
    "compress    working form to stored form\n"
    "decompress  stored form to working form\n"
    "pack        set the fields of a JSON object on the base record (default: an empty\n"
    "            record of the current version) and write the stored form\n\n"
    "A file name of - means standard input or output.\n";

}  // namespace

// The exit status is 0 on success, 1 when a subcommand fails while running, and 2 for a usage
// error, which also prints the usage to standard error. Help goes to standard output with 0.
int RunDevmode(const Args& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& sub = args[0];
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  struct Sub {
    const char* name;
    bool wantsOutput;
    bool allowsBase;
    int (*run)(const Operands&);
  } const subs[] = {
      {"show", false, false, Show},
      {"compress", true, false, Compress},
      {"decompress", true, false, Decompress},
      {"pack", true, true, Pack},
  };
  // Each row states whether the subcommand needs -o and accepts --base. Parse enforces both before
  // the run function is called.
  for (const Sub& s : subs) {
    if (sub != s.name) continue;
    const auto operands = Parse(args, 1, s.wantsOutput, s.allowsBase, s.name);
    if (!operands) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return s.run(*operands);
  }
  Error("unknown subcommand '" + sub + "'");
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace host
