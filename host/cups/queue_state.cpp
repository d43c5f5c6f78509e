/*
 * Keeps part of a machine description from one job of a queue to the next. Open picks the state
 * file and takes an exclusive lock on a separate .lock file. Apply copies the kept parts of the
 * saved state into a job's description, and Save writes those parts back through a temporary file
 * and a rename. The lock is held from Open until the object is destroyed, so Apply and Save belong
 * between those points; without an open file both do nothing and return true.
 */
#include "host/cups/queue_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/cli/input_file.h"

namespace host {

namespace {

constexpr const char* kStateDirectory = "/var/spool/kvrend";

std::string Reason() {
  return std::strerror(errno);
}

// The parts of a description that jobs change.
struct Part {
  const char* section;  // top-level key
  const char* key;      // inside it, or null for the whole section
};
// The kept parts are the whole registry and files sections and only printerData within queue, so
// the rest of the queue comes fresh from each job's description.
constexpr Part kKept[] = {{"registry", nullptr}, {"files", nullptr}, {"queue", "printerData"}};

}  // namespace

std::string QueueStatePath(const std::string& directory, const std::string& queue) {
  std::string name = queue;
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  // Names that could mean the directory or its parent get a leading underscore: ".." gives
  // "_...json" and an empty name gives "_.json". A name like "lab/1" gives "lab_1.json".
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return directory + "/" + name + ".json";
}

QueueState::~QueueState() {
  if (lock_ >= 0) ::close(lock_);  // also releases the lock
}

bool QueueState::Open(const std::string& queue, std::string* error) {
  const char* named = std::getenv("KVREND_STATE");
  if (named && *named)
    path_ = named;
  else if (!queue.empty())
    path_ = QueueStatePath(kStateDirectory, queue);
  else
    return true;
  // The lock sits on its own file because Save replaces the state file by rename, and a lock on
  // the replaced file would not be seen by the next job.
  const std::string lockPath = path_ + ".lock";
  lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0) {
    *error = "the queue's state is not kept: cannot open " + lockPath + ": " + Reason();
    return false;
  }
  // flock waits for any other job of the queue; a wait interrupted by a signal is retried.
  while (::flock(lock_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    *error = "the queue's state is not kept: cannot lock " + lockPath + ": " + Reason();
    ::close(lock_);
    lock_ = -1;
    return false;
  }
  return true;
}

bool QueueState::Apply(std::string* description, std::string* error) const {
  if (!open()) return true;
  // With no state file yet, the description stays unchanged.
  if (::access(path_.c_str(), F_OK) != 0) return true;  // the queue's first job
  const auto text = ReadDescriptionFile(path_, kLargestDescription, error);
  if (!text) return false;
  // Parsing without exceptions gives a discarded value for bad JSON, which then fails the object
  // check.
  const auto state = nlohmann::ordered_json::parse(*text, nullptr, false);
  auto machine = nlohmann::ordered_json::parse(*description, nullptr, false);
  if (!state.is_object() || !machine.is_object()) {
    *error = path_ + ": not a state file";
    return false;
  }
  for (const Part& part : kKept) {
    const auto s = state.find(part.section);
    if (s == state.end()) continue;
    if (!part.key) {
      // A saved section replaces the description's whole section, while printerData replaces only
      // that key; parts absent from the state leave the description as it was.
      machine[part.section] = *s;
    } else if (s->is_object() && s->contains(part.key)) {
      machine[part.section][part.key] = (*s)[part.key];
    }
  }
  *description = machine.dump();
  return true;
}

bool QueueState::Save(const nlohmann::ordered_json& machine, std::string* error) const {
  if (!open()) return true;
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  for (const Part& part : kKept) {
    const auto m = machine.find(part.section);
    if (m == machine.end()) continue;
    if (!part.key)
      state[part.section] = *m;
    else if (m->is_object() && m->contains(part.key))
      state[part.section][part.key] = (*m)[part.key];
  }
  const std::string text = state.dump(1) + "\n";
  // The temporary file sits beside the state file, so the rename stays in one directory and
  // replaces the state in one step; the old or new file is seen, never a partial one.
  std::string pattern = path_ + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot write " + path_ + ": " + Reason();
    return false;
  }
  bool ok = true;
  // A short write continues from where it stopped; a write returning 0, or an error other than
  // EINTR, fails the save.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the rename makes it the state file.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(name.data(), path_.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed and the old state file stays in place.
  if (!ok) {
    *error = "cannot write " + path_ + ": " + Reason();
    ::unlink(name.data());
  }
  return ok;
}

}  // namespace host
