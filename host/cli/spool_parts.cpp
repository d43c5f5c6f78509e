#include "host/cli/spool_parts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr size_t kHeaderWindow = size_t{1} << 20;

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

void Visible(std::string_view bytes, std::string* out) {
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      *out += esc;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

// One "@PJL ..." line: its words, "=" and quoted values, labelled.
std::string PjlLine(std::string_view line) {
  std::string_view rest = line.substr(4);
  auto skip = [&] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  skip();
  size_t n = 0;
  while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t') ++n;
  std::string out;
  const std::string_view command = rest.substr(0, n);
  rest.remove_prefix(n);
  skip();
  if (command.empty()) return "PJL";
  Visible(command, &out);
  if (command == "COMMENT" || command == "ECHO") {
    if (!rest.empty()) {
      out += ": ";
      Visible(rest, &out);
    }
    return out;
  }
  // Tokens: words, "=", ":" and quoted strings.
  std::vector<std::string> tokens;
  while (!rest.empty()) {
    skip();
    if (rest.empty()) break;
    if (rest.front() == '=' || rest.front() == ':') {
      tokens.emplace_back(1, rest.front());
      rest.remove_prefix(1);
      continue;
    }
    std::string token;
    if (rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      const std::string_view inside =
          rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      Visible(inside, &token);
      rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
      tokens.push_back(token.empty() ? std::string("\"\"") : token);
      continue;
    }
    size_t w = 0;
    while (w < rest.size() && rest[w] != ' ' && rest[w] != '\t' && rest[w] != '=' && rest[w] != ':')
      ++w;
    Visible(rest.substr(0, w), &token);
    tokens.push_back(token);
    rest.remove_prefix(w);
  }
  std::string sep = " ";
  for (size_t i = 0; i < tokens.size(); ++i) {
    const bool pair = i + 2 < tokens.size() && (tokens[i + 1] == "=" || tokens[i + 1] == ":");
    if (pair) {
      out += sep + tokens[i] + ": " + tokens[i + 2];
      i += 2;
    } else {
      out += sep + tokens[i];
    }
    sep = ", ";
  }
  return out;
}

}  // namespace

bool ReadSpoolLayout(const std::string& path, SpoolLayout* layout, std::string* error) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  std::string head(kHeaderWindow, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.f));
  if (std::fseek(file.f, 0, SEEK_END) != 0) {
    *error = path + ": cannot be read";
    return false;
  }
  const long size = std::ftell(file.f);
  if (size < 0) {
    *error = path + ": cannot be read";
    return false;
  }
  *layout = SpoolLayout{};
  size_t ps = 0;
  for (ps = head.find("%!PS"); ps != std::string::npos; ps = head.find("%!PS", ps + 1))
    if (ps == 0 || head[ps - 1] == '\n' || head[ps - 1] == '\r' ||
        // The job header's universal exit has no line end of its own.
        std::string_view(head).substr(0, ps).ends_with(kUniversalExit))
      break;
  if (ps == std::string::npos) {
    layout->pjl = head;
    return true;
  }
  layout->pjl = head.substr(0, ps);
  layout->hasPostScript = true;
  layout->postscriptStart = ps;
  layout->postscriptEnd = static_cast<std::uint64_t>(size);
  // A closing universal exit sequence (and what follows it) is the PJL job's end.
  const long tail = std::min<long>(size - static_cast<long>(ps), 4096);
  std::string end(static_cast<size_t>(tail), '\0');
  if (std::fseek(file.f, size - tail, SEEK_SET) == 0 &&
      std::fread(end.data(), 1, end.size(), file.f) == end.size()) {
    const size_t uel = end.rfind(kUniversalExit);
    if (uel != std::string::npos)
      layout->postscriptEnd = static_cast<std::uint64_t>(size - tail) + uel;
  }
  return true;
}

bool CopyPostScript(const std::string& spool, const SpoolLayout& layout, const std::string& out,
                    std::string* error) {
  File in{std::fopen(spool.c_str(), "rb")};
  File to{std::fopen(out.c_str(), "wb")};
  if (!in.f || !to.f) {
    *error = (in.f ? out : spool) + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  if (std::fseek(in.f, static_cast<long>(layout.postscriptStart), SEEK_SET) != 0) {
    *error = spool + ": cannot be read";
    return false;
  }
  std::uint64_t left = layout.postscriptEnd - layout.postscriptStart;
  std::vector<char> chunk(size_t{1} << 16);
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, chunk.size()));
    const size_t n = std::fread(chunk.data(), 1, want, in.f);
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, n, to.f) != n) {
      *error = out + ": cannot be written";
      return false;
    }
    left -= n;
  }
  if (left > 0 || std::fflush(to.f) != 0) {
    *error = left > 0 ? spool + ": cannot be read" : out + ": cannot be written";
    return false;
  }
  return true;
}

std::string PjlAsText(std::string_view pjl) {
  std::string out;
  while (!pjl.empty()) {
    if (pjl.substr(0, kUniversalExit.size()) == kUniversalExit) {
      out += "UEL\n";
      pjl.remove_prefix(kUniversalExit.size());
      continue;
    }
    const size_t eol = pjl.find_first_of("\r\n");
    std::string_view line = pjl.substr(0, eol);
    pjl.remove_prefix(eol == std::string_view::npos ? pjl.size() : eol + 1);
    // A universal exit sequence inside a line starts a new one.
    const size_t uel = line.find(kUniversalExit);
    if (uel != std::string_view::npos && uel > 0) {
      pjl = std::string_view(line.data() + uel, pjl.data() + pjl.size() - (line.data() + uel));
      line = line.substr(0, uel);
    }
    if (line.empty()) continue;
    if (line.substr(0, 4) == "@PJL") {
      out += PjlLine(line) + "\n";
    } else {
      std::string text = "DATA: ";
      Visible(line, &text);
      out += text + "\n";
    }
  }
  return out;
}

}  // namespace host
