/*
 * Finds keys repeated within one JSON object by a SAX pass that keeps a stack of frames, one per
 * open object or array, each holding its path, the keys seen so far and the current key or element
 * index. Key events record duplicates in the caller's list, at most twenty. Values and closings
 * advance the enclosing array's index, so paths such as $.pages[2] stay right.
 */
#include "host/describe/json_duplicates.h"

#include <nlohmann/json.hpp>
#include <set>

namespace host {

namespace {

// Walks the document's events, keeping the path to where it is.
class DuplicateFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DuplicateFinder(std::vector<std::string>* found) : found_(found) {}

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    Frame& f = frames_.back();
    f.key = name;
    // Keys are compared per frame, so the same name in sibling objects is not reported.
    if (!f.keys.insert(name).second && found_->size() < kMostReported)
      found_->push_back(f.path + ": the key \"" + name + "\" is given twice; the last one counts");
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // Returning false stops the pass; DuplicateKeys ignores the result and leaves syntax errors to
    // the DOM parse.
    return false;  // the parser proper reports it
  }

 private:
  static constexpr size_t kMostReported = 20;
  struct Frame {
    bool object;
    std::string path;
    std::set<std::string> keys;
    std::string key;
    size_t index = 0;
  };
  std::string Here() const {
    if (frames_.empty()) return "$";
    const Frame& f = frames_.back();
    // Names a new child by the parent's current key or index, e.g. $.pages[1] for an array's
    // second element.
    return f.object ? f.path + "." + f.key : f.path + "[" + std::to_string(f.index) + "]";
  }
  bool Value() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
    return true;
  }
  bool Open(bool object) {
    frames_.push_back({object, Here(), {}, {}, 0});
    return true;
  }
  bool Close() {
    frames_.pop_back();
    // A closed container counts as one value of its parent, so an array's index advances past it.
    return Value();
  }
  std::vector<std::string>* found_;
  std::vector<Frame> frames_;
};

}  // namespace

std::vector<std::string> DuplicateKeys(std::string_view text) {
  std::vector<std::string> found;
  DuplicateFinder finder(&found);
  nlohmann::json::sax_parse(text, &finder);
  return found;
}

}  // namespace host
