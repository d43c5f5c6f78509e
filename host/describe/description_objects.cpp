/*
 * Parses the dotted four-part version text and builds the key-to-member tables for the machine
 * structures that are read and shown key by key within a section. Each table is a function-local
 * static, so it is built on first use and the same vector is returned afterwards. The JSON keys
 * are the description's format: several differ from the member names, so renaming one changes what
 * older descriptions must contain.
 */
#include "host/describe/description_objects.h"

namespace host::description {

std::pair<DWORD, DWORD> ReadDottedVersion(const Node& node) {
  const std::string text = node.Utf8();
  DWORD parts[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // Parts after the first must start with a dot, so a missing part such as "1.0.34" fails here.
    if (i > 0 && (at >= text.size() || text[at++] != '.')) node.Fail("expected a version a.b.c.d");
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
      parts[i] = parts[i] * 10 + (text[at++] - '0');
    // An empty part ("1..2.3") or one above 0xFFFF ("70000.0.0.0") is rejected. Leading zeros are
    // accepted.
    if (at == start || parts[i] > 0xFFFF) node.Fail("expected a version a.b.c.d");
  }
  if (at != text.size()) node.Fail("expected a version a.b.c.d");
  // Each pair of parts is packed into one DWORD, high word first, as the version's most and least
  // significant halves.
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

const std::vector<Field<sim::PrinterConfig>>& QueueFields() {
  using P = sim::PrinterConfig;
  // The printer queue's member for the server is keyed "server" and its share "share", not by
  // their member names.
  static const std::vector<Field<P>> fields = {
      F<&P::name>("name"),
      F<&P::serverName>("server"),
      F<&P::shareName>("share"),
      F<&P::portName>("port"),
      F<&P::driverName>("driver"),
      F<&P::comment>("comment"),
      F<&P::location>("location"),
      F<&P::printProcessor>("printProcessor"),
      F<&P::datatype>("datatype"),
      F<&P::parameters>("parameters"),
      F<&P::attributes>("attributes"),
      F<&P::userMayAdminister>("userMayAdminister"),
      F<&P::dataWriteNeedsAdmin>("dataWriteNeedsAdmin"),
  };
  return fields;
}

const std::vector<Field<sim::Account>>& AccountFields() {
  using A = sim::Account;
  static const std::vector<Field<A>> fields = {F<&A::name>("name"), F<&A::domain>("domain"),
                                               F<&A::sid>("sid")};
  return fields;
}

const std::vector<Field<sim::LocaleState>>& LocaleFields() {
  using L = sim::LocaleState;
  static const std::vector<Field<L>> fields = {F<&L::uiLanguage>("uiLanguage"),
                                               F<&L::userLocale>("userLocale"),
                                               F<&L::systemLocale>("systemLocale")};
  return fields;
}

// Only these two members of the user account are described.
const std::vector<Field<sim::UserAccount>>& UserFields() {
  using U = sim::UserAccount;
  static const std::vector<Field<U>> fields = {
      F<&U::tokenOpens>("tokenOpens"),
      F<&U::userSidResolves>("userSidResolves"),
  };
  return fields;
}

// "productType" sits beside the version numbers under the same section.
const std::vector<Field<sim::PlatformVersion>>& VersionFields() {
  using V = sim::PlatformVersion;
  static const std::vector<Field<V>> fields = {F<&V::major>("major"), F<&V::minor>("minor"),
                                               F<&V::build>("build"),
                                               F<&V::productType>("productType")};
  return fields;
}

}  // namespace host::description
