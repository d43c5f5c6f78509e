// The machine's structures as JSON objects: the fields of each, with the bounds the
// platform's calls put on them.
#pragma once

#include "host/describe/description_fields.h"

namespace host::description {

// Limits the platform's calls have.
constexpr Rule kFormName{.maxChars = CCHFORMNAME - 1};
// Bounds only the length of each capability name. There is no path or emptiness check.
constexpr Rule kCapabilityName{.maxChars = kCapabilityNameChars};
// Leaves room for the terminator in a MAX_PATH buffer. An empty text passes, while a non-empty one
// must be a full path.
constexpr Rule kDriverFile{.maxChars = MAX_PATH - 1, .path = true};
// Applies to each entry of the dependent file list, so no entry may be empty.
constexpr Rule kDependentFile{.maxChars = MAX_PATH - 1, .path = true, .nonEmpty = true};
constexpr Rule kVersionText{.maxChars = 0xFFFE};  // counted with the terminator in 16 bits
// Caps both the string lengths and the numbers in the string tables at 16 bits.
constexpr Rule kStringTable{.maxChars = 0xFFFF, .maxNumber = 0xFFFF};

// Plain geometry structures map their two or four members one to one, with cx and cy keyed as
// "width" and "height".
template <>
struct Object<SIZEL> {
  static constexpr bool kComplete = true;
  static const std::vector<Field<SIZEL>>& Fields() {
    static const std::vector<Field<SIZEL>> fields = {F<&SIZEL::cx>("width"),
                                                     F<&SIZEL::cy>("height")};
    return fields;
  }
};

template <>
struct Object<RECTL> {
  static constexpr bool kComplete = true;
  static const std::vector<Field<RECTL>>& Fields() {
    static const std::vector<Field<RECTL>> fields = {F<&RECTL::left>("left"), F<&RECTL::top>("top"),
                                                     F<&RECTL::right>("right"),
                                                     F<&RECTL::bottom>("bottom")};
    return fields;
  }
};

// Named reads these names or any number, and NameOf writes the name back where one matches. A
// flags value outside the table is therefore shown as its number and read back through Named's
// number branch.
constexpr NumberName kFormKinds[] = {
    {"user", FORM_USER}, {"builtin", FORM_BUILTIN}, {"printer", FORM_PRINTER}};

template <>
struct Object<sim::FormConfig> {
  using T = sim::FormConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // The form name is kept below CCHFORMNAME so the terminator still fits.
    static const std::vector<Field<T>> fields = {
        F<&T::name, kFormName>("name"),
        {"kind", [](const Node& n, T* out) { out->flags = n.Named(kFormKinds, "form kind"); },
         [](const T& in) { return NameOf(in.flags, kFormKinds); }},
        F<&T::size>("size"),
        F<&T::imageableArea>("imageableArea"),
    };
    return fields;
  }
};

template <>
struct Object<sim::PortConfig> {
  using T = sim::PortConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    static const std::vector<Field<T>> fields = {F<&T::name>("name"), F<&T::monitor>("monitor"),
                                                 F<&T::description>("description"),
                                                 F<&T::type>("type")};
    return fields;
  }
};

template <>
struct Object<sim::DriverConfig> {
  using T = sim::DriverConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // Each of the four driver file members must be empty or a full path of under MAX_PATH units,
    // while dependent files use the non-empty rule per entry.
    static const std::vector<Field<T>> fields = {
        F<&T::version>("version"),
        F<&T::environment>("environment"),
        F<&T::driverPath, kDriverFile>("driverPath"),
        F<&T::dataFile, kDriverFile>("dataFile"),
        F<&T::configFile, kDriverFile>("configFile"),
        F<&T::helpFile, kDriverFile>("helpFile"),
        F<&T::dependentFiles, kDependentFile>("dependentFiles"),
        F<&T::monitor>("monitor"),
        F<&T::defaultDatatype>("defaultDatatype"),
    };
    return fields;
  }
};

template <>
struct Object<sim::JobConfig> {
  using T = sim::JobConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // The job's machine and user names are keyed "machine" and "user". The remaining keys match
    // the members.
    static const std::vector<Field<T>> fields = {
        F<&T::machineName>("machine"),
        F<&T::userName>("user"),
        F<&T::document>("document"),
        F<&T::notifyName>("notifyName"),
        F<&T::datatype>("datatype"),
        F<&T::printProcessor>("printProcessor"),
        F<&T::parameters>("parameters"),
        F<&T::statusText>("statusText"),
        F<&T::status>("status"),
        F<&T::priority>("priority"),
        F<&T::position>("position"),
        F<&T::totalPages>("totalPages"),
        F<&T::size>("size"),
        F<&T::submitted>("submitted"),
        F<&T::time>("time"),
        F<&T::pagesPrinted>("pagesPrinted"),
    };
    return fields;
  }
};

template <>
struct Object<sim::DeviceCapsConfig> {
  using T = sim::DeviceCapsConfig;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // Only the two name lists are bounded. The paper and media numbers use the member types'
    // range.
    static const std::vector<Field<T>> fields = {
        F<&T::papers>("papers"),
        F<&T::paperNames, kCapabilityName>("paperNames"),
        F<&T::mediaTypes>("mediaTypes"),
        F<&T::mediaTypeNames, kCapabilityName>("mediaTypeNames"),
    };
    return fields;
  }
};

// Versions as dotted text, "1.0.34.0": the high and low words of the two halves.
std::pair<DWORD, DWORD> ReadDottedVersion(const Node& node);

template <DWORD sim::VersionFacts::*ms, DWORD sim::VersionFacts::*ls>
Field<sim::VersionFacts> DottedVersion(const char* key) {
  return {key,
          [](const Node& node, sim::VersionFacts* out) {
            // The pair from ReadDottedVersion is assigned to both members at once. If the text is
            // bad, Fail is reached before either member is set.
            std::tie(out->*ms, out->*ls) = ReadDottedVersion(node);
          },
          [](const sim::VersionFacts& in) -> Json {
            return std::to_string(in.*ms >> 16) + "." + std::to_string(in.*ms & 0xFFFF) + "." +
                   std::to_string(in.*ls >> 16) + "." + std::to_string(in.*ls & 0xFFFF);
          }};
}

template <>
struct Object<sim::VersionFacts> {
  using T = sim::VersionFacts;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // The file and product versions are written as dotted text, not as their four DWORD members.
    static const std::vector<Field<T>> fields = {
        DottedVersion<&T::fileVersionMS, &T::fileVersionLS>("fileVersion"),
        DottedVersion<&T::productVersionMS, &T::productVersionLS>("productVersion"),
        F<&T::translations>("translations"),
        F<&T::strings, kVersionText>("strings"),
    };
    return fields;
  }
};

template <>
struct Object<sim::FileResources> {
  using T = sim::FileResources;
  static constexpr bool kComplete = false;
  static const std::vector<Field<T>>& Fields() {
    // The member strings is keyed "stringTables", and its numbers and texts are capped at 16 bits
    // by kStringTable.
    static const std::vector<Field<T>> fields = {F<&T::version>("version"),
                                                 F<&T::strings, kStringTable>("stringTables")};
    return fields;
  }
};

// Fields of the structures read and shown key by key within a section.
const std::vector<Field<sim::PrinterConfig>>& QueueFields();
const std::vector<Field<sim::Account>>& AccountFields();
const std::vector<Field<sim::LocaleState>>& LocaleFields();
const std::vector<Field<sim::UserAccount>>& UserFields();
const std::vector<Field<sim::PlatformVersion>>& VersionFields();

}  // namespace host::description
