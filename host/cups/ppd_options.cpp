/*
 * Holds the option table as constant data. Each choice array pairs a PPD keyword and label with
 * the JSON fragment the choice applies. kOptions ties those arrays to option keywords, groups,
 * defaults and the feature each needs, and kTextOptions lists the free-text fields. PpdOptions and
 * PpdTextOptions hand out the tables, FindPpdOption and FindPpdChoice look entries up by keyword,
 * and PpdKeyword reduces a form name to a keyword.
 */
#include "host/cups/ppd_options.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace host {

namespace {

// Every mode except Off also turns jobStorageEnabled on; only Private asks for a PIN.
constexpr PpdChoice kStorage[] = {
    {"Off", "Off", R"({"private": {"jobStorageMode": 0}})"},
    {"Proof", "Proof and Hold", R"({"private": {"jobStorageEnabled": 1, "jobStorageMode": 1}})"},
    {"Private", "Private Job (PIN)",
     R"({"private": {"jobStorageEnabled": 1, "jobStorageMode": 2, "jobPinRequired": 1}})"},
    {"QuickCopy", "Quick Copy", R"({"private": {"jobStorageEnabled": 1, "jobStorageMode": 3}})"},
    {"Stored", "Stored Job", R"({"private": {"jobStorageEnabled": 1, "jobStorageMode": 4}})"},
};

// The keywords False and True, in that order, make this a Boolean option in the PPD;
// kFirstPageOnly and kManualDuplex have the same shape.
constexpr PpdChoice kNumbering[] = {
    {"False", "Off", R"({"private": {"autoJobNumbering": 0}})"},
    {"True", "On", R"({"private": {"autoJobNumbering": 1}})"},
};

// Each watermark other than None sets the same size, angle and density and differs only in its
// text.
constexpr PpdChoice kWatermark[] = {
    {"None", "None", R"({"private": {"watermarkEnabled": 0}})"},
    {"Draft", "DRAFT",
     R"({"private": {"watermarkEnabled": 1, "watermarkText": "DRAFT", "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 45, "watermarkDensity": 8}})"},
    {"Confidential", "CONFIDENTIAL",
     R"({"private": {"watermarkEnabled": 1, "watermarkText": "CONFIDENTIAL", "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 45, "watermarkDensity": 8}})"},
    {"Copy", "COPY",
     R"({"private": {"watermarkEnabled": 1, "watermarkText": "COPY", "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 45, "watermarkDensity": 8}})"},
    {"Urgent", "URGENT",
     R"({"private": {"watermarkEnabled": 1, "watermarkText": "URGENT", "watermarkSize": 60, "watermarkAngleMode": 1, "watermarkAngle": 45, "watermarkDensity": 8}})"},
};

constexpr PpdChoice kFirstPageOnly[] = {
    {"False", "Every Page", R"({"private": {"watermarkFirstPageOnly": 0}})"},
    {"True", "First Page Only", R"({"private": {"watermarkFirstPageOnly": 1}})"},
};

constexpr PpdChoice kManualDuplex[] = {
    {"False", "Off", R"({"private": {"manualDuplex": 0}})"},
    {"True", "On", R"({"private": {"manualDuplex": 1}})"},
};

// Staple and punch choices set driver features rather than private fields. Their options appear
// only when the queue's features include StapleLocation or Punching.
constexpr PpdChoice kStaple[] = {
    {"None", "None", R"({"features": {"StapleLocation": "None"}})"},
    {"1rightAngled", "One Staple, Top Right",
     R"({"features": {"StapleLocation": "1rightAngled"}})"},
    {"1left", "One Staple, Top Left", R"({"features": {"StapleLocation": "1left"}})"},
    {"2left", "Two Staples, Left", R"({"features": {"StapleLocation": "2left"}})"},
    {"2top", "Two Staples, Top", R"({"features": {"StapleLocation": "2top"}})"},
};

constexpr PpdChoice kPunch[] = {
    {"None", "None", R"({"features": {"Punching": "None"}})"},
    {"2H-Left-LE", "Two Holes, Left", R"({"features": {"Punching": "2H-Left-LE"}})"},
    {"3H-Left-LE", "Three Holes, Left", R"({"features": {"Punching": "3H-Left-LE"}})"},
    {"4H-Left-LE", "Four Holes, Left", R"({"features": {"Punching": "4H-Left-LE"}})"},
};

// The public DEVMODE's paper sources.
constexpr PpdChoice kInputSlot[] = {
    {"Auto", "Automatic", R"({"devmode": {"dmDefaultSource": 15}})"},
    {"Upper", "Tray 1", R"({"devmode": {"dmDefaultSource": 1}})"},
    {"Lower", "Tray 2", R"({"devmode": {"dmDefaultSource": 2}})"},
    {"Manual", "Manual Feed", R"({"devmode": {"dmDefaultSource": 4}})"},
};

// The PPD lists its options in this order, and each defaultChoice names a keyword in its own
// choice array.
constexpr PpdOption kOptions[] = {
    {"InputSlot", "Paper Source", "General", "Auto", kInputSlot, ""},
    {"KVStaple", "Stapling", "Finishing", "None", kStaple, "StapleLocation"},
    {"KVPunch", "Hole Punching", "Finishing", "None", kPunch, "Punching"},
    {"KVJobStorage", "Job Storage", "JobStorage", "Off", kStorage, ""},
    {"KVJobNumbering", "Number Stored Jobs", "JobStorage", "False", kNumbering, ""},
    {"KVWatermark", "Watermark", "Watermark", "None", kWatermark, ""},
    {"KVPagesWatermarked", "Watermark Pages", "Watermark", "False", kFirstPageOnly, ""},
    {"KVManualDuplex", "Manual Two-Sided", "General", "False", kManualDuplex, ""},
};

// Each entry names the private text field and the flag that marks the text as the user's. The last
// number is the longest text the PPD's custom parameter allows.
constexpr PpdTextOption kTextOptions[] = {
    {"KVJobUserName", "Stored Job User Name", "jobUserName", "jobUserNameIsCustom", 16},
    {"KVJobName", "Stored Job Name", "jobName", "jobNameIsCustom", 16},
};

}  // namespace

std::span<const PpdOption> PpdOptions() {
  return kOptions;
}

std::span<const PpdTextOption> PpdTextOptions() {
  return kTextOptions;
}

// Keeps only ASCII letters and digits. A name with none of them gives an empty keyword, which the
// PPD code skips.
std::string PpdKeyword(std::string_view name) {
  std::string keyword;
  for (const char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) keyword += c;
  return keyword;
}

// Exact, case-sensitive match on the option keyword; returns null when there is none.
const PpdOption* FindPpdOption(std::string_view keyword) {
  const auto* o = std::find_if(std::begin(kOptions), std::end(kOptions),
                               [&](const PpdOption& x) { return x.keyword == keyword; });
  return o == std::end(kOptions) ? nullptr : o;
}

const PpdChoice* FindPpdChoice(const PpdOption& option, std::string_view keyword) {
  // CUPS passes Boolean choices as "true" and "false".
  const auto same = [](std::string_view a, std::string_view b) {
    // Compares equal lengths character by character, ignoring ASCII case, so "true" finds True and
    // "NONE" finds None.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  const auto c = std::find_if(option.choices.begin(), option.choices.end(),
                              [&](const PpdChoice& x) { return same(x.keyword, keyword); });
  // The pointer refers into a static choice array, so it stays valid for the whole run.
  return c == option.choices.end() ? nullptr : &*c;
}

}  // namespace host
