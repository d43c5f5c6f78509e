// A JSON value with the path that leads to it, so every error in a description names the place
// that is wrong ("$.queue.printerData[2].type: ..."). Each description adds its own typed
// readers by deriving (Self is the derived class, which child nodes are made as).
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct JsonPathError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename Json, typename Self>
class JsonNode {
 public:
  JsonNode(const Json& value, std::string path) : value_(value), path_(std::move(path)) {}
  const Json& value() const { return value_; }
  const std::string& path() const { return path_; }

  [[noreturn]] void Fail(const std::string& message) const {
    throw JsonPathError(path_ + ": " + message);
  }

  // An object whose keys are all among allowed.
  void ExpectObject(const std::vector<std::string>& allowed) const {
    if (!value_.is_object()) Fail("expected an object");
    for (const auto& [key, v] : value_.items())
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        Child(key).Fail("unknown key");
  }
  const typename Json::array_t& Array() const {
    if (!value_.is_array()) Fail("expected an array");
    return value_.template get_ref<const typename Json::array_t&>();
  }
  std::optional<Self> Field(const std::string& key) const {
    if (!value_.is_object() || !value_.contains(key)) return std::nullopt;
    return Child(key);
  }
  Self Required(const std::string& key) const {
    if (!value_.is_object() || !value_.contains(key)) Fail("missing key \"" + key + "\"");
    return Child(key);
  }
  Self Item(size_t i) const {
    const std::string at = path_ + "[" + std::to_string(i) + "]";
    return Self(value_.is_array() && i < value_.size() ? value_[i] : Absent(), at);
  }
  // A missing key reads as null, so a path can be named for a member left out. Keys that are
  // not plain names (paths, empty server names) are quoted.
  Self Child(const std::string& key) const {
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    const std::string at = path_ + (plain ? "." + key : "[" + Json(key).dump() + "]");
    const auto it = value_.is_object() ? value_.find(key) : value_.end();
    return Self(it != value_.end() ? *it : Absent(), at);
  }

  std::string Utf8() const {
    if (!value_.is_string()) Fail("expected a string");
    return value_.template get<std::string>();
  }
  bool Bool() const {
    if (!value_.is_boolean()) Fail("expected true or false");
    return value_.template get<bool>();
  }

 private:
  static const Json& Absent() {
    static const Json null;
    return null;
  }
  const Json& value_;
  std::string path_;
};

}  // namespace host
