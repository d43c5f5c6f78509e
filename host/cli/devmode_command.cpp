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
#include "host/cli/commands.h"
#include "host/cli/input_file.h"
#include "host/cli/output_file.h"
#include "host/core/reference_core.h"
#include "host/describe/devmode_json.h"
#include "host/describe/machine_description.h"
#include "host/describe/public_devmode_json.h"
#include "platform/oem.h"
#include "platform/sim/machine.h"
#include "platform/spooler.h"
#include "platform/text_codec.h"

namespace host {

namespace {

using namespace kv::devmode;

// No record file comes near this; anything larger is refused before it is read whole.
constexpr size_t kLargestInput = 1u << 20;

// Every message of the devmode subcommands goes to standard error through here, one line each,
// under the "kvrend devmode:" prefix.
void Error(const std::string& message) {
  std::fprintf(stderr, "kvrend devmode: %s\n", message.c_str());
}

// In messages the operand "-" is named as standard input, which is what the usage text says it
// means.
std::string Shown(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

// Reads the whole file, or standard input for "-", and refuses anything past kLargestInput. Each
// failure kind is reported here, so callers only turn nullopt into exit status 1.
std::optional<std::vector<BYTE>> ReadInput(const std::string& path) {
  InputFailure failure;
  const auto data = ReadInputFile(path, kLargestInput, &failure);
  if (data) return std::vector<BYTE>(data->begin(), data->end());
  switch (failure.kind) {
    case InputFailure::Open:
      Error("cannot open " + path + ": " + failure.reason);
      break;
    case InputFailure::Read:
      Error("cannot read " + Shown(path));
      break;
    case InputFailure::TooLarge:
      Error(Shown(path) + ": larger than " + SizeText(kLargestInput) +
            ", not a private DEVMODE record");
      break;
  }
  return std::nullopt;
}

// Writes the command's one output, opened when it started, and moves it into place.
bool WriteOutput(Outputs* outputs, const BYTE* data, size_t size) {
  // The write to the single output runs first, and because of the short-circuit Commit runs only
  // when that write succeeded. Either failure is reported with the text the outputs gave.
  std::string error;
  if (!(*outputs)[0].Write({reinterpret_cast<const char*>(data), size}, &error) ||
      !outputs->Commit(&error)) {
    Error(error);
    return false;
  }
  return true;
}

// Opens the outputs before any work; the exit status when they cannot be, else 0.
int OpenOutputs(const std::vector<std::string>& paths, Outputs* outputs) {
  // Open's result is used directly as the exit status, so a nonzero value ends the command before
  // any input is read.
  std::string error;
  const int status = outputs->Open(paths, &error);
  if (status) Error(error);
  return status;
}

// A record file as a working form (never shorter than 14004 bytes).
struct Loaded {
  std::vector<BYTE> working;
  size_t length = kWorkingFormSize;  // the stream's inflated length, for a stored form
  // Set only for a stored form; Compress then writes the input file back unchanged instead of
  // compressing it again.
  bool wasStored = false;
};

std::optional<Loaded> LoadRecord(const std::string& path, const std::vector<BYTE>& file) {
  const std::string name = Shown(path);
  // kHeaderSize covers the signature read below at bytes 4 to 7, so the memcpy never reads past
  // the file.
  if (file.size() < kHeaderSize) {
    Error(name + ": " + std::to_string(file.size()) +
          " bytes is too short for a private DEVMODE record (the header alone is 12)");
    return std::nullopt;
  }
  DWORD signature;
  // memcpy rather than a pointer cast keeps the read free of alignment requirements; the value is
  // compared in host byte order with the two signature constants.
  std::memcpy(&signature, file.data() + 4, 4);
  Loaded loaded;
  if (signature == kWorkingSignature) {
    // A working form is taken only at its exact size, so every later field read stays inside the
    // buffer.
    if (file.size() != kWorkingFormSize) {
      Error(name + ": a working form ('VXED') is 14004 bytes, this one is " +
            std::to_string(file.size()));
      return std::nullopt;
    }
    loaded.working = file;
    return loaded;
  }
  if (signature != kStoredSignature) {
    Error(name + ": unknown signature " + HexText(signature) +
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
  // Decompress reports through ok and length; a null pointer or ok being false both mean the
  // stream could not be inflated within the scratch area.
  const BYTE* working = holder.Decompress(file.data(), file.size(), &ok, &length);
  if (!working || !ok) {
    Error(name + ": the compressed data is damaged or inflates past " +
          std::to_string(kInflateScratchSize) + " bytes");
    return std::nullopt;
  }
  // At least kWorkingFormSize bytes are copied from the holder's buffer, so the working form is
  // never shorter than 14004. A stream inflating to 13000 bytes still gives 14004, and one
  // inflating to 15000 keeps all 15000. The copy is made before the holder goes away.
  loaded.working.assign(working, working + std::max<size_t>(length, kWorkingFormSize));
  loaded.length = length;
  loaded.wasStored = true;
  return loaded;
}

// Compresses every working byte into a stored form. A null result from Compress means the data did
// not fit; otherwise exactly kStoredSectionSize bytes are taken.
std::optional<std::vector<BYTE>> Compressed(const std::vector<BYTE>& working) {
  DevModeZLIB holder;
  const BYTE* stored = holder.Compress(working.data(), working.size());
  if (!stored) {
    Error("the record does not compress into the " + std::to_string(kStoredDataSize) +
          "-byte data area of the stored form");
    return std::nullopt;
  }
  return std::vector<BYTE>(stored, stored + kv::kStoredSectionSize);
}

// FILE operands and the -o/--base options of the subcommands.
struct Operands {
  std::vector<std::string> files;
  std::string output;
  std::string base;
  Outputs* outputs = nullptr;  // opened from `output` (standard output for show)
};

// Walks args from `from`. -o and --base count only where the subcommand allows them and a value
// follows, so a trailing "-o" is reported as an incomplete option. A lone "-" is a file operand,
// because an option needs more than one character. Exactly one file is required, plus -o when the
// subcommand writes a file.
std::optional<Operands> Parse(const Args& args, size_t from, bool wantsOutput, bool allowsBase,
                              const char* sub) {
  Operands o;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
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
  // A stream of a different inflated length is still read with the current field layout.
  // LoadRecord made the buffer at least 14004 bytes long, so DevModeToJson stays inside it.
  if (loaded->length != kWorkingFormSize)
    std::fprintf(stderr,
                 "kvrend devmode: note: the stream inflates to %zu bytes, not 14004; the fields "
                 "are read with the current layout\n",
                 loaded->length);
  // The JSON is indented by two spaces and ends with a newline; show's output was opened as
  // standard output.
  const std::string text = DevModeToJson(loaded->working.data()).dump(2) + "\n";
  return WriteOutput(o.outputs, reinterpret_cast<const BYTE*>(text.data()), text.size()) ? 0 : 1;
}

int Compress(const Operands& o) {
  const auto file = ReadInput(o.files[0]);
  if (!file) return 1;
  const auto loaded = LoadRecord(o.files[0], *file);
  if (!loaded) return 1;
  // A stored input is passed through byte for byte rather than being inflated and compressed
  // again.
  if (loaded->wasStored) return WriteOutput(o.outputs, file->data(), file->size()) ? 0 : 1;
  const auto stored = Compressed(loaded->working);
  if (!stored) return 1;
  return WriteOutput(o.outputs, stored->data(), stored->size()) ? 0 : 1;
}

int Decompress(const Operands& o) {
  const auto file = ReadInput(o.files[0]);
  if (!file) return 1;
  const auto loaded = LoadRecord(o.files[0], *file);
  if (!loaded) return 1;
  // A working input comes back unchanged. A stored one comes back as its inflated working form,
  // which is longer than 14004 bytes when the stream inflated past that.
  return WriteOutput(o.outputs, loaded->working.data(), loaded->working.size()) ? 0 : 1;
}

int Pack(const Operands& o) {
  // Without --base the record starts as 14004 zero bytes with only size, signature and version
  // set; dwSize holds the stored section size, 5096.
  std::vector<BYTE> working(kWorkingFormSize, 0);
  if (!o.base.empty()) {
    const auto file = ReadInput(o.base);
    if (!file) return 1;
    auto loaded = LoadRecord(o.base, *file);
    if (!loaded) return 1;
    // A base may be in either form. A stored base that inflates past 14004 bytes keeps its full
    // length, and all of it is compressed below.
    working = std::move(loaded->working);
  } else {
    Record rec(working.data());
    rec.Set<"dwSize">(kv::kStoredSectionSize);
    rec.Set<"dwSignature">(kWorkingSignature);
    rec.Set<"dwVersion">(kCurrentVersion);
  }

  const auto text = ReadInput(o.files[0]);
  if (!text) return 1;
  // With exceptions turned off, malformed input yields a discarded value instead of a throw.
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
  // The JSON may set any field, dwSignature included, so the signature is checked only after the
  // object has been applied.
  if (ConstRecord(working.data()).Get<"dwSignature">() != kWorkingSignature) {
    Error("dwSignature must stay 'VXED' (0x56584544) in the record to pack");
    return 1;
  }
  const auto stored = Compressed(working);
  if (!stored) return 1;
  return WriteOutput(o.outputs, stored->data(), stored->size()) ? 0 : 1;
}

// Options of the requests that run through the plug-in.
struct RequestOptions {
  std::string input;
  std::string output;
  std::string publicIn;
  std::string publicOut;
  std::string machine;
  Outputs* outputs = nullptr;  // opened from `output` and `publicOut`
};

// Scans from args[1], past the subcommand name. MachineOption consumes --machine or --queue with
// its value and moves i; the other options need a following value. validate and convert take
// exactly one input file, default takes none, and every request needs -o.
std::optional<RequestOptions> ParseRequest(const Args& args, bool wantsInput, const char* sub) {
  RequestOptions o;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // hasValue is computed before MachineOption can move i, but that branch continues without
    // using it.
    const bool hasValue = i + 1 < args.size();
    if (MachineOption(args, &i, &o.machine)) continue;
    if ((a == "-o" || a == "--output") && hasValue) {
      o.output = args[++i];
    } else if (a == "--public" && hasValue) {
      o.publicIn = args[++i];
    } else if (a == "--public-out" && hasValue) {
      o.publicOut = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      Error(std::string(sub) + ": unknown or incomplete option '" + a + "'");
      return std::nullopt;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != (wantsInput ? 1u : 0u)) {
    Error(std::string(sub) + (wantsInput ? ": expected one input file (or - for standard input)"
                                         : ": takes no input file"));
    return std::nullopt;
  }
  if (wantsInput) o.input = files[0];
  if (o.output.empty()) {
    Error(std::string(sub) + ": missing -o OUT (or -o - for standard output)");
    return std::nullopt;
  }
  return o;
}

// Why the plug-in will not find settings in a section, or empty when it can read them.
std::string UnreadableBecause(const std::vector<BYTE>& file) {
  if (file.size() < kHeaderSize) return "it is shorter than a record header";
  DWORD signature;
  std::memcpy(&signature, file.data() + 4, 4);
  if (signature == kWorkingSignature)
    return "a working form ('VXED') handed over as the section is not carried over (compress it "
           "first to keep its settings)";
  if (signature != kStoredSignature) return "its signature " + HexText(signature) + " is foreign";
  if (file.size() != kv::kStoredSectionSize)
    return "a stored form is 5096 bytes, this one is " + std::to_string(file.size());
  DevModeZLIB holder;
  bool ok = false;
  size_t length = 0;
  if (!holder.Decompress(file.data(), file.size(), &ok, &length) || !ok)
    return "its compressed data is damaged or inflates past " +
           std::to_string(kInflateScratchSize) + " bytes";
  return {};
}

bool LoadPublic(const std::string& path, DEVMODEW* dm) {
  // With no --public file, the request starts from DefaultPublicDevMode.
  if (path.empty()) {
    *dm = DefaultPublicDevMode();
    return true;
  }
  const auto text = ReadInput(path);
  if (!text) return false;
  const nlohmann::json object = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
  if (object.is_discarded()) {
    Error(Shown(path) + ": not valid JSON");
    return false;
  }
  std::string error;
  if (!PublicDevModeFromJson(object, dm, &error)) {
    Error(Shown(path) + ": " + error);
    return false;
  }
  return true;
}

// Any mode other than default and convert is named validate; RunDevmode only ever passes these
// three modes.
const char* ModeName(DWORD mode) {
  return mode == OEMDM_DEFAULT   ? "OEMDM_DEFAULT"
         : mode == OEMDM_CONVERT ? "OEMDM_CONVERT"
                                 : "OEMDM_VALIDATE";
}

// One DevMode request through the plug-in loaded by the reference core, on the machine's
// queue, as the platform's core makes it.
int RunRequest(DWORD mode, const RequestOptions& o) {
  // Stays empty for default, which takes no input, so pOEMDMIn is passed as null.
  std::vector<BYTE> section;
  if (!o.input.empty()) {
    const auto file = ReadInput(o.input);
    if (!file) return 1;
    const std::string why = UnreadableBecause(*file);
    if (!why.empty())
      std::fprintf(stderr,
                   "kvrend devmode: note: %s: %s; the plug-in writes the default settings\n",
                   Shown(o.input).c_str(), why.c_str());
    // The core hands over exactly the section's 5096 bytes.
    section.assign(kv::kStoredSectionSize, 0);
    // The file is copied into a zeroed 5096-byte buffer: a shorter file is padded with zeros, and
    // a longer one is cut at 5096 bytes.
    if (!file->empty())
      std::memcpy(section.data(), file->data(), std::min(file->size(), section.size()));
  }
  DEVMODEW pubIn{};
  if (!LoadPublic(o.publicIn, &pubIn)) return 1;
  // pubOut starts as a copy of pubIn, so any field the plug-in leaves alone is written back as
  // given.
  DEVMODEW pubOut = pubIn;

  MachineSetup setup;
  std::string error;
  // Loading the description sets up the simulated machine, so it must happen before the printer
  // names are asked for; the request goes to the first queue listed.
  if (!LoadMachineDescriptionFile(o.machine, &setup, &error)) {
    Error(error);
    return 1;
  }
  const auto printers = sim::machine().PrinterNames();
  if (printers.empty()) {
    Error("the machine description has no queue to send the request to");
    return 1;
  }
  ReferenceCore core;
  // The core is started before the queue is opened, and its library handle becomes hModule in the
  // parameters.
  if (!core.Start(DefaultPluginPath())) {
    Error(core.error());
    return 1;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printers.front().c_str(), &printer, nullptr)) {
    Error("cannot open the queue " + platform::Utf8(printers.front()));
    return 1;
  }
  // The plug-in answers into a zeroed buffer of exactly the stored section's size, which cbBufSize
  // tells it.
  std::vector<BYTE> out(kv::kStoredSectionSize, 0);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = printer;
  p.hModule = core.library().handle();
  p.pPublicDMIn = &pubIn;
  p.pPublicDMOut = &pubOut;
  p.pOEMDMIn = section.empty() ? nullptr : section.data();
  p.pOEMDMOut = out.data();
  p.cbBufSize = static_cast<DWORD>(out.size());
  const HRESULT hr = core.plugin()->DevMode(mode, &p);
  // The queue is closed and the core stopped before the result is checked, so both happen on
  // failure too.
  ClosePrinter(printer);
  core.Stop();
  // Only S_OK counts as success; any other HRESULT, S_FALSE included, is reported with its value.
  if (hr != S_OK) {
    Error(std::string("the plug-in failed the ") + ModeName(mode) + " request (HRESULT " +
          HexText(static_cast<std::uint32_t>(hr)) + "); nothing was written");
    return 1;
  }
  // Both outputs or neither.
  Outputs& outputs = *o.outputs;
  error.clear();
  bool written = outputs[0].Write({reinterpret_cast<const char*>(out.data()), out.size()}, &error);
  // outputs[1] exists only when --public-out was given, because RunDevmode opened a second path
  // only then.
  if (written && !o.publicOut.empty())
    written = outputs[1].Write(PublicDevModeToJson(pubOut).dump(2) + "\n", &error);
  // Commit runs only after every write succeeded, which keeps the two outputs together.
  if (!written || !outputs.Commit(&error)) {
    Error(error);
    return 1;
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: kvrend devmode show FILE\n"
    "       kvrend devmode compress IN -o OUT\n"
    "       kvrend devmode decompress IN -o OUT\n"
    "       kvrend devmode pack JSON [--base FILE] -o OUT\n"
    "       kvrend devmode default [--public PUB.json] [--machine M.json] -o OUT\n"
    "       kvrend devmode validate IN [--public PUB.json] [--machine M.json] -o OUT\n"
    "                               [--public-out PUB2.json]\n"
    "       kvrend devmode convert IN [--public PUB.json] [--machine M.json] -o OUT\n"
    "                              [--public-out PUB2.json]\n\n"
    "show        print a stored (5096-byte, 'VXUI') or working (14004-byte, 'VXED')\n"
    "            private record as JSON, every field by name\n"
    "compress    working form to stored form\n"
    "decompress  stored form to working form\n"
    "pack        set the fields of a JSON object on the base record (default: an\n"
    "            empty record of the current version) and write the stored form\n"
    "default, validate, convert\n"
    "            send the DevMode request to the plug-in on the described queue and\n"
    "            write the section it answers with (and the public DEVMODE)\n\n"
    "A file name of - means standard input or output.\n";

}  // namespace

int RunDevmode(const Args& args) {
  // With no subcommand the usage goes to standard error with status 2; when help is asked for, it
  // goes to standard output with status 0.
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
  struct RequestSub {
    const char* name;
    DWORD mode;
  } const requests[] = {
      {"default", OEMDM_DEFAULT}, {"validate", OEMDM_VALIDATE}, {"convert", OEMDM_CONVERT}};
  // The request subcommands are matched first; default is the one of them that takes no input
  // file.
  for (const RequestSub& r : requests) {
    if (sub != r.name) continue;
    auto options = ParseRequest(args, r.mode != OEMDM_DEFAULT, r.name);
    if (!options) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    Outputs outputs;
    std::vector<std::string> paths = {options->output};
    if (!options->publicOut.empty()) paths.push_back(options->publicOut);
    // Outputs are opened before any input is read or the plug-in is started, so an unwritable -o
    // path fails with nothing done.
    if (const int status = OpenOutputs(paths, &outputs)) return status;
    options->outputs = &outputs;
    return RunRequest(r.mode, *options);
  }
  for (const Sub& s : subs) {
    if (sub != s.name) continue;
    auto operands = Parse(args, 1, s.wantsOutput, s.allowsBase, s.name);
    if (!operands) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    Outputs outputs;
    // show has no -o, so its one output is standard output.
    if (const int status = OpenOutputs({s.wantsOutput ? operands->output : "-"}, &outputs))
      return status;
    operands->outputs = &outputs;
    return s.run(*operands);
  }
  // Anything that matched neither table is a usage error.
  Error("unknown subcommand '" + sub + "'");
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace host
