// The preview library's preferences: an environment variable of the name, else a string value
// under the current user's key.
#pragma once

#include <string>

namespace kv::NWT {

class IPreferences {
 public:
  virtual ~IPreferences() = default;
  virtual void SetPath(const std::u16string& path) = 0;
  virtual bool GetValue(const std::u16string& name, std::u16string* value) = 0;
  virtual bool SetValue(const std::u16string& name, const std::u16string& value) = 0;
};

class APreferencesImpl : public IPreferences {
 public:
  explicit APreferencesImpl(std::u16string path) : path_(std::move(path)) {}
  void SetPath(const std::u16string& path) override;
  // An environment value longer than 1023 characters counts as not set.
  bool GetValue(const std::u16string& name, std::u16string* value) override;
  // Creates the key when needed; the registry's answer.
  bool SetValue(const std::u16string& name, const std::u16string& value) override;

 private:
  std::u16string path_;
};

// The process-wide instance, on "Software\\Corvantis\\Fenwick\\".
IPreferences& GetPreferences();

}  // namespace kv::NWT
