// What jobs of a queue change on the simulated machine (registry values, printer data, files
// the plug-in writes, such as the per-user job counter and the status-notification record),
// kept from one CUPS job to the next in one state file per queue. The file is held under a
// lock from before the job's machine is set up until its state is saved, so two jobs of the
// same queue at once take turns and never lose an update; it is replaced atomically.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace host {

class QueueState {
 public:
  QueueState() = default;
  ~QueueState();
  QueueState(const QueueState&) = delete;
  QueueState& operator=(const QueueState&) = delete;

  // The file KVREND_STATE names, else /var/spool/kvrend/QUEUE.json for the queue CUPS names;
  // neither (a filter run by hand) keeps no state and is not an error. Takes the lock.
  bool Open(const std::string& queue, std::string* error);
  bool open() const { return lock_ >= 0; }
  const std::string& path() const { return path_; }

  // Puts the kept state into a machine description's text (nothing when there is none yet).
  bool Apply(std::string* description, std::string* error) const;
  // Keeps the state of a machine described by DescribeMachine.
  bool Save(const nlohmann::ordered_json& machine, std::string* error) const;

 private:
  std::string path_;
  int lock_ = -1;
};

// The state file's place for a queue name (characters other than letters, digits, '-', '_'
// and '.' become '_').
std::string QueueStatePath(const std::string& directory, const std::string& queue);

}  // namespace host
