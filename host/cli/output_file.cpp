// What every host system shares of the command's outputs: the set of them, opened and moved into
// place together (each file's own opening is the host system's, in system/).
#include "host/cli/output_file.h"

namespace host {

std::string PartialPath(const std::string& path) {
  return path + ".partial";
}

int Outputs::Open(const std::vector<std::string>& paths, std::string* error) {
  std::vector<std::string> identities;
  for (size_t i = 0; i < paths.size(); ++i) {
    identities.push_back(OutputIdentity(paths[i]));
    for (size_t j = 0; j < i; ++j) {
      if (identities[j].empty() || identities[j] != identities[i]) continue;
      const auto shown = [](const std::string& p) {
        return p == "-" ? std::string("- (standard output)") : p;
      };
      *error = "two outputs name the same file: " + shown(paths[j]) +
               (paths[j] == paths[i] ? " twice" : " and " + shown(paths[i]));
      return 2;
    }
  }
  for (const std::string& path : paths) {
    files_.push_back(std::make_unique<OutputFile>());
    if (!files_.back()->Open(path, error)) {
      Discard();
      return 1;
    }
  }
  return 0;
}

bool Outputs::Commit(std::string* error) {
  for (auto& file : files_) {
    if (!file->Close(error)) {
      Discard();
      return false;
    }
  }
  for (auto& file : files_) {
    if (!file->Move(error)) {
      Discard();
      return false;
    }
  }
  return true;
}

void Outputs::Discard() {
  for (auto& file : files_) file->Discard();
}

}  // namespace host
