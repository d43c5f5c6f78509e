/*
 * Loads and shows the "files" section: files of the simulated machine listed by Windows path, with
 * text or hex content. Loading checks each path's form and lengths, then hands the bytes to the
 * machine's PutFile. Showing collects files from the machine's in-memory store, or else from its
 * host folder. It sorts them part by part and picks text or hex for each file.
 */
#include "host/cli/input_file.h"
#include "host/describe/description_values.h"
#include "host/describe/machine_sections.h"

namespace host::description {

namespace {

// Why the machine refused to write a file entry.
std::string FileRefusal(DWORD error) {
  // Maps the machine's refusal codes onto messages about what stands in the way; any other code is
  // shown by number.
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return "cannot be written: a part of the path is a file, not a folder";
    case ERROR_ACCESS_DENIED:
      return "cannot be written: a folder or a link is in its place";
    default:
      return "cannot be written (error " + std::to_string(error) + ")";
  }
}

bool IsUtf8(const std::string& bytes) {
  // Bytes count as UTF-8 when decoding them to UTF-16 and encoding back gives the same bytes.
  return platform::Utf8(platform::FromUtf8(bytes)) == bytes;
}

}  // namespace

void LoadFiles(const Node& node, MachineSetup*) {
  // Names the host can hold: a part of at most 255 bytes, paths no longer than the platform's.
  constexpr size_t kLongestPart = 255;
  // MAX_PATH is 260, so a path may hold at most 259 UTF-16 units.
  constexpr size_t kLongestPath = MAX_PATH - 1;
  for (size_t i = 0; i < node.Array().size(); ++i) {
    const Node entry = node.Item(i);
    entry.ExpectObject({"path", "text", "hex"});
    const Node path = entry.Required("path");
    const std::u16string where = path.Text();
    if (!platform::IsMachinePath(where)) path.Fail("expected an absolute path (C:\\...)");
    if (where.find(u'\0') != std::u16string::npos) path.Fail("holds a NUL character");
    // Parts start after the three-character drive prefix and are measured in UTF-8 bytes. For
    // "C:\a\b" the parts are "a" (start 3) and "b" (start 5); a trailing separator yields one
    // empty part.
    for (size_t start = 3; start <= where.size();) {
      size_t end = where.find_first_of(u"\\/", start);
      if (end == std::u16string::npos) end = where.size();
      if (platform::Utf8(where.substr(start, end - start)).size() > kLongestPart)
        path.Fail("a part of the path is longer than " + std::to_string(kLongestPart) + " bytes");
      start = end + 1;
    }
    if (where.size() > kLongestPath)
      path.Fail("longer than " + std::to_string(kLongestPath) + " characters");
    const auto text = entry.Field("text");
    const auto hex = entry.Field("hex");
    // Exactly one of "text" and "hex" must be present.
    if (!!text == !!hex) entry.Fail("give one of \"text\" or \"hex\"");
    const std::vector<BYTE> bytes = hex ? BytesOfHex(*hex) : std::vector<BYTE>();
    const DWORD error = sim::machine().PutFile(
        where, text ? text->Utf8() : std::string(bytes.begin(), bytes.end()));
    if (error) path.Fail(FileRefusal(error));
  }
}

Json ShowFiles(const MachineSetup&) {
  namespace fs = std::filesystem;
  // Windows path, its parts for ordering as the host folder sorts them, content.
  struct Found {
    std::string windows;
    std::vector<std::string> parts;
    std::string content;
  };
  std::vector<Found> found;
  const auto partsOf = [](const std::string& windows) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= windows.size();) {
      size_t end = windows.find('\\', start);
      if (end == std::string::npos) end = windows.size();
      parts.push_back(windows.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  };
  // In-memory files take precedence; the host folder is walked only when there are none.
  if (sim::machine().HasFilesInMemory()) {
    sim::machine().ForEachFileInMemory([&](const std::u16string& path, const std::string& bytes) {
      const std::string windows = platform::Utf8(path);
      found.push_back({windows, partsOf(windows), bytes});
    });
  } else if (sim::machine().HasFileRoot()) {
    const fs::path root = sim::machine().FileRoot();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      // Using symlink_status lists only regular files, so links and folders are left out; any
      // iteration error ends the walk.
      if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
      const fs::path relative = it->path().lexically_relative(root);
      std::string windows;
      for (const auto& part : relative) {
        // The first folder under the root is the drive: root/c/Windows/a.txt becomes
        // "C:\Windows\a.txt".
        if (windows.empty())
          windows = std::string(1, static_cast<char>(std::toupper(part.string()[0]))) + ":";
        else
          windows += "\\" + part.string();
      }
      InputFailure failure;
      std::string content =
          ReadInputFile(it->path().string(), kLargestDescription, &failure).value_or(std::string());
      found.push_back({windows, partsOf(windows), std::move(content)});
    }
  }
  // Comparing part by part puts "C:\a\b" before "C:\a-b". Whole-string order would not, since '-'
  // sorts before '\'.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.parts < b.parts; });
  Json files = Json::array();
  for (const auto& file : found) {
    Json entry = {{"path", file.windows}};
    if (IsUtf8(file.content))
      entry["text"] = file.content;
    else
      entry["hex"] = HexOf(std::vector<BYTE>(file.content.begin(), file.content.end()));
    files.push_back(entry);
  }
  return files;
}

}  // namespace host::description
