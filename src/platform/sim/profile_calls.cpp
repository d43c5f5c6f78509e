// Profile (INI) files over the simulated machine's files. A file starting with a UTF-16 byte
// order mark is read and kept as UTF-16; any other is text in the system code page.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/profile.h"
#include "platform/sim/machine.h"
#include "platform/wide_text.h"
#include "platform/win_errors.h"

namespace {

// One profile line. raw keeps the trimmed text so that comments and other lines are written back
// unchanged. key and value are the trimmed parts of a key=value line.
struct Entry {
  std::u16string key;  // empty for a line that is not key=value (kept as written)
  std::u16string value;
  std::u16string raw;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

struct Profile {
  // Records that the file began with the UTF-16 mark, so Save writes it back in that same
  // encoding.
  bool wide = false;
  std::vector<Entry> preamble;  // lines before the first section
  std::vector<Section> sections;
};

// Carriage returns are trimmed as well, so lines split at the newline of a CRLF file lose their
// CR.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

// A bare name with no slash or backslash is placed in the Windows directory, so app.ini becomes
// the Windows directory, a backslash, then app.ini.
std::u16string PathOf(LPCWSTR fileName) {
  std::u16string name(platform::View(fileName));
  if (name.find_first_of(u"\\/") == std::u16string::npos)
    name = sim::machine().WindowsDirectory() + u"\\" + name;
  return name;
}

Profile Parse(const std::string& bytes) {
  Profile p;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    p.wide = true;
    // An odd trailing byte after the mark is dropped.
    text.resize((bytes.size() - 2) / 2);
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  } else {
    text = platform::FromAnsi(bytes);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string raw = Trim(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    // A line starting with [ opens a section named by the trimmed text up to ], or by the rest of
    // the line if there is no ]. A lone [ is too short for this test and becomes an ordinary line.
    if (raw.size() >= 2 && raw.front() == u'[') {
      const size_t close = raw.find(u']');
      p.sections.push_back({Trim(std::u16string_view(raw).substr(
                                1, close == std::u16string::npos ? raw.size() - 1 : close - 1)),
                            {}});
      continue;
    }
    Entry entry{{}, {}, raw};
    const size_t eq = raw.find(u'=');
    // Lines starting with ; are comments even when they contain =. Lines without = keep an empty
    // key, so lookups skip them.
    if (eq != std::u16string::npos && raw.front() != u';') {
      entry.key = Trim(std::u16string_view(raw).substr(0, eq));
      entry.value = Trim(std::u16string_view(raw).substr(eq + 1));
    }
    (p.sections.empty() ? p.preamble : p.sections.back().entries).push_back(entry);
  }
  return p;
}

bool Load(const std::u16string& path, Profile* profile) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes)) return false;
  *profile = Parse(bytes);
  return true;
}

// Writes the preamble, then each section header followed by its lines, all ending in CRLF. Keyless
// lines are written as their raw text, while key lines are rebuilt as key=value, so spacing around
// = is not kept.
bool Save(const std::u16string& path, const Profile& p) {
  std::u16string text;
  auto emit = [&](const std::vector<Entry>& entries) {
    for (const auto& e : entries)
      text += (e.key.empty() ? e.raw : e.key + u"=" + e.value) + u"\r\n";
  };
  emit(p.preamble);
  for (const auto& s : p.sections) {
    text += u"[" + s.name + u"]\r\n";
    emit(s.entries);
  }
  std::string bytes;
  if (p.wide) {
    // The UTF-16 mark is followed by the text's own in-memory bytes.
    bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  } else {
    bytes = platform::ToAnsi(text);
  }
  FILE* f = platform::OpenFile(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The save succeeds only if both the write and the close succeed.
  return std::fclose(f) == 0 && ok;
}

Section* FindSection(Profile& p, std::u16string_view name) {
  // Names match ignoring case, and the first match wins, so a repeated section after it is never
  // reached.
  for (auto& s : p.sections)
    if (platform::EqualsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

Entry* FindEntry(Section& s, std::u16string_view key) {
  for (auto& e : s.entries)
    if (!e.key.empty() && platform::EqualsIgnoreCase(e.key, key)) return &e;
  return nullptr;
}

// Strips one pair of matching quotes, as the platform does when reading a value.
std::u16string Unquote(const std::u16string& v) {
  // For example, "abc" gives abc, while "abc' is returned unchanged.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

DWORD CopyValue(const std::u16string& value, LPWSTR buffer, DWORD size) {
  // size must be at least 1. At most size - 1 characters are copied before the terminator, so a
  // 10-character value with size 4 copies 3 and returns 3.
  const size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n * 2);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of names, each terminated, with one more terminator at the end.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
  // With fewer than two characters there is no room for the double terminator, so the buffer is
  // only emptied.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  DWORD used = 0;
  for (const auto& name : names) {
    // A name that does not fit is cut so that it keeps its own terminator, the last slot gets the
    // final one, and the result is size - 2. For example, size 8 with names ab and cdefg: ab and
    // its terminator use 3 slots, cdefg would need 9 > 7, so cde fills slots 3 to 5, slot 6 is its
    // terminator, slot 7 ends the list, and 6 is returned.
    if (used + name.size() + 1 > size - 1) {
      const size_t room = size - 1 - used;
      if (room > 0) {
        std::memcpy(buffer + used, name.data(), (room - 1) * 2);
        buffer[used + room - 1] = 0;
      }
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size() * 2);
    used += static_cast<DWORD>(name.size());
    buffer[used++] = 0;
  }
  // The count leaves out only the final terminator, so names a and bc give 5.
  buffer[used] = 0;
  return used;
}

}  // namespace

// Reads the file again on every call, and a file that cannot be read acts as empty. A null section
// lists the section names. A null key lists the keys of that section. Otherwise the result is the
// unquoted value, or the default with trailing spaces removed.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
  if (!buffer || size == 0) return 0;
  Profile p;
  const bool loaded = fileName && Load(PathOf(fileName), &p);
  if (!section) {
    std::vector<std::u16string> names;
    for (const auto& s : p.sections) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  Section* s = loaded ? FindSection(p, section) : nullptr;
  if (!key) {
    std::vector<std::u16string> names;
    if (s)
      for (const auto& e : s->entries)
        if (!e.key.empty()) names.push_back(e.key);
    return CopyList(names, buffer, size);
  }
  Entry* e = s ? FindEntry(*s, key) : nullptr;
  if (e) return CopyValue(Unquote(e->value), buffer, size);
  std::u16string fallback(platform::View(defaultValue));
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  // Returning the default also leaves ERROR_FILE_NOT_FOUND as the last error.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, buffer, size);
}

// Reads an optional sign followed by decimal digits and stops at the first other character. A
// value with no digits gives 0, not the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  Profile p;
  if (!fileName || !Load(PathOf(fileName), &p)) return static_cast<UINT>(defaultValue);
  Section* s = FindSection(p, section);
  Entry* e = s ? FindEntry(*s, key) : nullptr;
  if (!e) return static_cast<UINT>(defaultValue);
  const std::u16string v = Unquote(e->value);
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
  long long n = 0;
  // Reading stops once n reaches 2^32, which keeps the long long from overflowing. The result then
  // wraps to UINT, so -5 gives 0xFFFFFFFB.
  while (i < v.size() && v[i] >= u'0' && v[i] <= u'9' && n < 0x100000000LL)
    n = n * 10 + (v[i++] - u'0');
  return static_cast<UINT>(negative ? -n : n);
}

// Rewrites the whole file. A null key removes the section, and a null value removes the key.
// Otherwise the key is set, or added at the end of the section, creating the section at the end
// when it is missing. A file that cannot be read starts as an empty profile, so a new file is
// written in the code page, not UTF-16.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!section && !key && !value) return FALSE;  // a flush: nothing is cached here
  if (!section || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string path = PathOf(fileName);
  Profile p;
  Load(path, &p);
  Section* s = FindSection(p, section);
  if (!key) {
    // The pointer's offset from the start of the vector gives the position to erase.
    if (s) p.sections.erase(p.sections.begin() + (s - p.sections.data()));
  } else if (!value) {
    if (s) {
      if (Entry* e = FindEntry(*s, key))
        s->entries.erase(s->entries.begin() + (e - s->entries.data()));
    }
  } else {
    if (!s) {
      p.sections.push_back({std::u16string(platform::View(section)), {}});
      s = &p.sections.back();
    }
    // An existing key keeps the spelling it already has; only its value changes.
    if (Entry* e = FindEntry(*s, key))
      e->value = platform::View(value);
    else
      s->entries.push_back(
          {std::u16string(platform::View(key)), std::u16string(platform::View(value)), {}});
  }
  return Save(path, p) ? TRUE : FALSE;
}
