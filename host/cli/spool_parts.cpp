/*
 * Splits a spooled print job into its PJL header and the PostScript document behind it, and
 * renders that header as readable text. ReadSpoolLayout reads up to the first MiB and finds where
 * the PostScript begins. It tries, in turn, the line after an ENTER LANGUAGE=POSTSCRIPT command,
 * the byte after a bare universal exit, or a "%!PS" at a line start. It then looks in the file's
 * last 4096 bytes for a closing universal exit that marks the end. CopyPostScript streams that
 * byte range to another file, so it needs a layout made by ReadSpoolLayout for the same spool.
 * PjlAsText walks the header bytes and hands each "@PJL" line to PjlLine, escaping other bytes
 * through Visible.
 */
#include "host/cli/spool_parts.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

namespace {

// The header, and the start of the PostScript, are only looked for within this many bytes from the
// file's start.
constexpr size_t kHeaderWindow = size_t{1} << 20;

// Closes the stream when it leaves scope, so the early error returns below need no fclose of their
// own.
struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Keeps the output on one printable line: bytes below 0x20 and from 0x7F up become "\x" and two
// upper-case hex digits, e.g. a tab (0x09) becomes "\x09".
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

// Only a value both opened and closed by a quotation mark loses them; a single quotation mark
// alone (size 1) is returned as it is.
std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// One "@PJL ..." line, every command labelled: "COMMAND: value" for a command that takes one
// value (COMMENT, ECHO, USAGE = ..., MEDIAWIDTHSENSOR=OFF), else the command's words and each
// "NAME = value" as "NAME: value", quotation marks taken off. A comment that carries a command
// for another kind of device ("COMMENT CANPJL SET ...") has that command labelled the same way.
std::string PjlLine(std::string_view line) {
  // Callers pass only lines that begin with "@PJL" (PjlAsText checks, the CANPJL branch builds
  // one), so those four bytes are dropped unchecked.
  std::string_view rest = line.substr(4);
  auto skip = [&] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  skip();
  size_t n = 0;
  while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != '=' && rest[n] != ':')
    ++n;
  std::string out;
  const std::string_view command = rest.substr(0, n);
  rest.remove_prefix(n);
  skip();
  // A bare "@PJL" line, or one whose first word starts with "=" or ":", comes out as just "PJL".
  if (command.empty()) return "PJL";
  Visible(command, &out);
  // Example: "@PJL COMMENT CANPJL SET X=1" recurses on "@PJL SET X=1", which gives "SET X: 1", so
  // the result is "COMMENT CANPJL SET X: 1"; the command already written to out is not used on
  // this path.
  if (command == "COMMENT" && rest.starts_with("CANPJL") && rest.size() > 6 &&
      (rest[6] == ' ' || rest[6] == '\t'))
    return "COMMENT CANPJL " + PjlLine("@PJL" + std::string(rest.substr(6)));
  const bool takesText = command == "COMMENT" || command == "ECHO";
  // Example: "@PJL USAGE = abc" leaves rest as "= abc" after the command, so the '=' is dropped
  // and the result is "USAGE: abc".
  const bool takesValue = !rest.empty() && (rest.front() == '=' || rest.front() == ':');
  if (takesText || takesValue) {
    if (takesValue) rest.remove_prefix(1);
    skip();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    // A command with nothing after it, such as "@PJL COMMENT", stays without the ": ".
    if (!rest.empty()) {
      out += ": ";
      Visible(Unquoted(rest), &out);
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
      // An unclosed quotation runs to the end of the line; an empty one is kept as "\"\"" so a
      // pair still has a value token that cannot be taken for "=" or ":".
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
  // Words follow one another with a space; a comma follows each "NAME: value".
  bool afterPair = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    out += afterPair ? ", " : " ";
    // Example: tokens PAPER = A4 COPIES = 2 after "SET" give "SET PAPER: A4, COPIES: 2"; a
    // trailing "=" with no value after it stays a plain word.
    afterPair = i + 2 < tokens.size() && (tokens[i + 1] == "=" || tokens[i + 1] == ":");
    if (afterPair) {
      out += tokens[i] + ": " + tokens[i + 2];
      i += 2;
    } else {
      out += tokens[i];
    }
  }
  return out;
}

// Where the PostScript starts: after the line "@PJL ENTER LANGUAGE=POSTSCRIPT" (in any case and
// spacing), whatever its first line looks like; npos without that line.
size_t AfterEnterPostScript(std::string_view head) {
  // Each line may open with the universal exit; whitespace is removed and letters upper-cased
  // before comparing, so "@PJL enter language = postscript\r\n" matches and the returned offset is
  // just past its newline.
  size_t at = 0;
  while (at < head.size()) {
    size_t eol = head.find('\n', at);
    // A last line with no newline runs to the end of the window.
    const size_t next = eol == std::string_view::npos ? head.size() : eol + 1;
    std::string_view line = head.substr(at, next - at);
    if (line.starts_with(kUniversalExit)) line.remove_prefix(kUniversalExit.size());
    if (!line.starts_with("@PJL")) return std::string_view::npos;  // the PJL header ended
    std::string words;
    for (const char c : line)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
        words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (words == "@PJLENTERLANGUAGE=POSTSCRIPT") return next;
    at = next;
  }
  return std::string_view::npos;
}

}  // namespace

bool ReadSpoolLayout(const std::string& path, SpoolLayout* layout, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a spool file";
    return false;
  }
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    *error = path + ": cannot be opened: " + std::strerror(errno);
    return false;
  }
  std::string head(kHeaderWindow, '\0');
  // The window shrinks to the bytes actually read, so a file shorter than 1 MiB, or a failed read,
  // gives a shorter head.
  head.resize(std::fread(head.data(), 1, head.size(), file.f));
  if (std::fseek(file.f, 0, SEEK_END) != 0) {
    *error = path + ": cannot be read";
    return false;
  }
  // After the seek to the end, ftell gives the file's size in bytes.
  const long size = std::ftell(file.f);
  if (size < 0) {
    *error = path + ": cannot be read";
    return false;
  }
  *layout = SpoolLayout{};
  size_t ps = AfterEnterPostScript(head);
  if (ps == std::string::npos && head.starts_with(kUniversalExit) &&
      !std::string_view(head).substr(kUniversalExit.size()).starts_with("@PJL"))
    ps = kUniversalExit.size();  // a universal exit and no PJL: the PostScript follows it
  if (ps == std::string::npos) {
    // Last resort: the first "%!PS" at the file's start, after CR or LF, or right after a
    // universal exit, as in "@PJL JOB\n\x1b%-12345X%!PS", where the header scan stops at the
    // second line.
    for (ps = head.find("%!PS"); ps != std::string::npos; ps = head.find("%!PS", ps + 1))
      if (ps == 0 || head[ps - 1] == '\n' || head[ps - 1] == '\r' ||
          // The job header's universal exit has no line end of its own.
          std::string_view(head).substr(0, ps).ends_with(kUniversalExit))
        break;
  }
  // No PostScript found: the whole window is kept as the PJL part, with both offsets 0 and
  // hasPostScript false.
  if (ps == std::string::npos) {
    layout->pjl = head;
    return true;
  }
  layout->pjl = head.substr(0, ps);
  layout->hasPostScript = true;
  layout->postscriptStart = ps;
  layout->postscriptEnd = static_cast<std::uint64_t>(size);
  // An ENTER LANGUAGE line that ends the file leaves no PostScript bytes.
  if (ps >= static_cast<std::uint64_t>(size)) layout->hasPostScript = false;
  // A closing universal exit sequence (and what follows it) is the PJL job's end.
  const long tail = std::min<long>(size - static_cast<long>(ps), 4096);
  std::string end(static_cast<size_t>(tail), '\0');
  // A failed seek or a short read leaves postscriptEnd at the file's size.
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
  // ReadSpoolLayout never sets postscriptEnd below postscriptStart; a layout without PostScript
  // has both at 0, so nothing is copied and the output stays empty.
  std::uint64_t left = layout.postscriptEnd - layout.postscriptStart;
  std::vector<char> chunk(size_t{1} << 16);
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, chunk.size()));
    const size_t n = std::fread(chunk.data(), 1, want, in.f);
    // A read of 0 bytes (end of file or error) ends the loop; bytes still owed are then reported
    // as a read error.
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, n, to.f) != n) {
      *error = out + ": cannot be written";
      return false;
    }
    left -= n;
  }
  // Flushing here lets a buffered write error reach the caller; the close in File's destructor
  // reports nothing.
  if (left > 0 || std::fflush(to.f) != 0) {
    *error = left > 0 ? spool + ": cannot be read" : out + ": cannot be written";
    return false;
  }
  return true;
}

std::string PjlAsText(std::string_view pjl) {
  std::string out;
  while (!pjl.empty()) {
    // A universal exit at the current position becomes a line of its own.
    if (pjl.substr(0, kUniversalExit.size()) == kUniversalExit) {
      out += "UEL\n";
      pjl.remove_prefix(kUniversalExit.size());
      continue;
    }
    // Lines end at CR or LF; a CR LF pair leaves an empty line that is skipped below.
    const size_t eol = pjl.find_first_of("\r\n");
    std::string_view line = pjl.substr(0, eol);
    pjl.remove_prefix(eol == std::string_view::npos ? pjl.size() : eol + 1);
    // A universal exit sequence inside a line starts a new one.
    const size_t uel = line.find(kUniversalExit);
    if (uel != std::string_view::npos && uel > 0) {
      // The remaining input restarts at the exit found inside the line, so the next round writes
      // "UEL" and goes on with what followed it; e.g. "@PJL EOJ\x1b%-12345X" gives "EOJ" and then
      // "UEL".
      pjl = std::string_view(line.data() + uel, pjl.data() + pjl.size() - (line.data() + uel));
      line = line.substr(0, uel);
    }
    if (line.empty()) continue;
    if (line.substr(0, 4) == "@PJL") {
      out += PjlLine(line) + "\n";
    } else {
      // Lines not starting with "@PJL" are shown escaped, after "DATA: ".
      std::string text = "DATA: ";
      Visible(line, &text);
      out += text + "\n";
    }
  }
  return out;
}

}  // namespace host
