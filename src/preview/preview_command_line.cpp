/*
 * Builds the preview application's argument string, quoting each text value so backslashes and
 * quotation marks survive the platform's argument splitting. BuildPreviewArguments first shortens
 * the printer name until its part fits kPreviewPrinterPartChars, then shortens the document name
 * until the whole string fits kPreviewArgumentsChars.
 */
#include "preview/preview_command_line.h"

namespace kv {

namespace {

std::u16string Number(long n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

std::u16string PrinterPart(std::u16string_view name) {
  return u"-printername " + QuoteArgument(name) + u" -papersize \"";
}

}  // namespace

std::u16string QuoteArgument(std::u16string_view value) {
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : value) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote are doubled and one more escapes the quote itself: a\"b becomes
      // "a\\\"b".
      out.append(slashes * 2 + 1, u'\\');
    } else {
      out.append(slashes, u'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string BuildPreviewArguments(const PreviewDocument& doc) {
  std::u16string printer = doc.printerName;
  while (!printer.empty() && PrinterPart(printer).size() > kPreviewPrinterPartChars)
    printer.pop_back();
  const std::u16string head =
      u"-printername " + QuoteArgument(printer) + u" -papersize " + QuoteArgument(doc.formName) +
      u" -width " + Number(doc.width) + u" -length " + Number(doc.length) + u" -orientation " +
      Number(doc.orientation) + u" -copies " + Number(doc.copies) + u" -collation " +
      Number(doc.collate) + u" -appname " + QuoteArgument(doc.appName) + u" -docname ";
  std::u16string document = doc.documentName;
  while (!document.empty() && head.size() + QuoteArgument(document).size() > kPreviewArgumentsChars)
    document.pop_back();
  std::u16string all = head + QuoteArgument(document);
  // Empty when even an empty document name leaves the string too long.
  return all.size() <= kPreviewArgumentsChars ? all : std::u16string();
}

}  // namespace kv
