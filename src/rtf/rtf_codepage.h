// Windows character sets as RTF names them (\fcharset) and their code pages.
#pragma once

namespace ovk::rtf {

// The code page of an RTF font character set. DEFAULT_CHARSET (1) and unknown sets
// mean the document's code page, `ansiCodePage`.
int codePageOfCharset(int charset, int ansiCodePage);

// The character set whose text is written in `codePage` (0, ANSI, for the Western
// code page and for code pages without a set of their own).
int charsetOfCodePage(int codePage);

}  // namespace ovk::rtf
