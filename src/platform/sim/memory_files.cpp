/*
 * Keeps the machine's drives, folders and files as a tree of named nodes, built from the parts
 * that SplitMachinePath gives. Put walks the parts and makes folders as it goes, Find walks them
 * without making anything, and both match each part by exact spelling first and then without case.
 * Every new file takes the next number from files_, and ForEachFile sorts by that number, so files
 * come back in the order they were first put.
 */
#include "platform/sim/memory_files.h"

#include <algorithm>

#include "platform/char_case.h"
#include "platform/sim/file_walk.h"
#include "platform/text_codec.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace sim {

struct MemoryFiles::Node {
  std::string name;  // host spelling, as first put
  bool folder = true;
  // Set only when the file is first made, so rewriting a file keeps its place in ForEachFile.
  size_t order = 0;  // when a file was first put
  std::string bytes;
  std::vector<std::unique_ptr<Node>> children;

  // The entry named `part`: the same spelling first, then without case, as the real folder.
  Node* Child(const std::string& part) const {
    // The exact spelling is tried first so that the common case needs no UTF-16 conversion.
    for (const auto& child : children)
      if (child->name == part) return child.get();
    const std::u16string wanted = platform::FromUtf8(part);
    for (const auto& child : children)
      if (platform::EqualsIgnoreCase(platform::FromUtf8(child->name), wanted)) return child.get();
    return nullptr;
  }
  Node* Add(const std::string& part, bool isFolder) {
    children.push_back(std::make_unique<Node>());
    children.back()->name = part;
    children.back()->folder = isFolder;
    return children.back().get();
  }
};

MemoryFiles::MemoryFiles() : root_(std::make_unique<Node>()) {}

MemoryFiles::~MemoryFiles() = default;

void MemoryFiles::Clear(const std::vector<std::u16string>& standardFolders) {
  root_ = std::make_unique<Node>();
  // Folders made here are not counted, so HasFiles stays false until Put adds a file.
  files_ = 0;
  for (const auto& folder : standardFolders) {
    std::vector<std::string> parts;
    DWORD error = 0;
    // A standard folder whose path cannot be split is skipped and its error is dropped.
    if (!SplitMachinePath(folder, &parts, &error)) continue;
    Node* at = root_.get();
    for (const auto& part : parts) {
      Node* next = at->Child(part);
      at = next ? next : at->Add(part, true);
    }
  }
}

DWORD MemoryFiles::Put(std::u16string_view windowsPath, std::string_view bytes) {
  std::vector<std::string> parts;
  DWORD error = 0;
  if (!SplitMachinePath(windowsPath, &parts, &error)) return error;
  // One part names only a drive, as in "C:".
  if (parts.size() == 1) return ERROR_ACCESS_DENIED;  // a drive is not a file
  Node* at = root_.get();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Node* next = at->Child(parts[i]);
    if (next && !next->folder) return ERROR_PATH_NOT_FOUND;  // a file on the way
    at = next ? next : at->Add(parts[i], true);
  }
  Node* file = at->Child(parts.back());
  if (file && file->folder) return ERROR_ACCESS_DENIED;
  if (!file) {
    file = at->Add(parts.back(), false);
    file->order = files_++;
  }
  // Writing an existing file replaces all of its bytes.
  file->bytes.assign(bytes);
  return 0;
}

MemoryFiles::Entry MemoryFiles::Find(std::u16string_view windowsPath, std::string* bytes) const {
  Entry entry;
  std::vector<std::string> parts;
  if (!SplitMachinePath(windowsPath, &parts, &entry.error)) return entry;
  const Node* at = root_.get();
  for (size_t i = 0; i < parts.size(); ++i) {
    // Only the last of two or more parts may be a file. A bare drive never counts as last, so a
    // missing drive gives ERROR_PATH_NOT_FOUND.
    const bool last = i + 1 == parts.size() && parts.size() > 1;
    const Node* next = at->Child(parts[i]);
    // In "C:\Windows\a.txt\b" the file a.txt is not last, so the walk gives ERROR_PATH_NOT_FOUND.
    // A missing b.txt in "C:\Windows\b.txt" gives ERROR_FILE_NOT_FOUND.
    if (!next || (!last && !next->folder)) {
      entry.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return entry;
    }
    at = next;
  }
  entry.folder = at->folder;
  if (bytes && !at->folder) *bytes = at->bytes;
  return entry;
}

bool MemoryFiles::HasFiles() const {
  return files_ > 0;
}

void MemoryFiles::ForEachFile(
    const std::function<void(const std::u16string& path, const std::string& bytes)>& visit) const {
  std::vector<std::pair<const Node*, std::u16string>> found;
  std::vector<std::pair<const Node*, std::u16string>> pending;
  for (const auto& drive : root_->children) {
    pending.emplace_back(
        drive.get(), std::u16string(1, static_cast<char16_t>(drive->name[0] - 'a' + u'A')) + u":");
  }
  while (!pending.empty()) {
    auto [node, path] = std::move(pending.back());
    pending.pop_back();
    for (const auto& child : node->children) {
      std::u16string childPath = path + u"\\" + platform::FromUtf8(child->name);
      if (child->folder)
        pending.emplace_back(child.get(), std::move(childPath));
      else
        found.emplace_back(child.get(), std::move(childPath));
    }
  }
  // The stack walk yields files in tree order. Sorting restores put order, and orders are unique
  // because only Put hands them out.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
  for (const auto& [node, path] : found) visit(path, node->bytes);
}

}  // namespace sim
