// The preview application's arguments for one document: switches and values in a fixed order,
// each text value quoted by the platform's argument rules so that no quotation mark or
// backslash in a name can end its value or add a switch.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace kv {

inline constexpr size_t kPreviewArgumentsChars = 999;
// The arguments up to the paper size's opening quotation mark stay within this many
// characters: a long printer name is cut there.
inline constexpr size_t kPreviewPrinterPartChars = 255;

struct PreviewDocument {
  std::u16string printerName;
  std::u16string formName;
  long width = 0;
  long length = 0;
  long orientation = 0;
  long copies = 0;
  long collate = 0;
  std::u16string appName;
  std::u16string documentName;
};

// `"value"`, with quotation marks and the backslashes before them escaped.
std::u16string QuoteArgument(std::u16string_view value);
std::u16string BuildPreviewArguments(const PreviewDocument& doc);

}  // namespace kv
