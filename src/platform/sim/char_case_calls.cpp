/*
 * Both calls rewrite the text in place through platform::FoldCase; CharUpperW stops at the
 * terminator, while CharUpperBuffW converts exactly length units, zeros included.
 */
#include "platform/char_case.h"
#include "platform/wide_text.h"

LPWSTR CharUpperW(LPWSTR text) {
  if (!text) return nullptr;
  for (WCHAR* c = text; *c; ++c) *c = platform::FoldCase(*c);
  return text;
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = platform::FoldCase(text[i]);
  return length;
}
