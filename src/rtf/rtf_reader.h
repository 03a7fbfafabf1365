// RTF reader: turns an RTF document into the document model, or straight into the
// text it shows. It reads the dialects that rich edit controls and word processors
// write; damaged input (unbalanced braces, truncation, absurd numbers) is read as far
// as it goes and never fails.
#pragma once

#include "rtf/rtf_document.h"

#include <string>
#include <string_view>

namespace ovk::rtf {

// True when `bytes` is an RTF document: "{\rtf" after optional white space.
bool isRtf(std::string_view bytes);

// Reads an RTF document into the model.
Document readRtf(std::string_view rtf);

// The text the document shows (see plainText in rtf_text.h) as UTF-8, read without
// building the model: faster, and always equal to plainText(readRtf(rtf), lineEnd).
std::string rtfToPlainText(std::string_view rtf, std::string_view lineEnd = "\r\n");

// The same text into `out`, whose room is used again: for callers that read many documents.
void rtfToPlainText(std::string_view rtf, std::string_view lineEnd, std::string& out);

// The same text into `out` as bytes of `codePage` (one converted through tables, such as
// 936: see appendWholeCharacters in base/codec.h), for searches in bytes. True when every
// character of it is written exactly, so that converting `out` to UTF-8 gives the text
// above; false when one is not (a character the code page lacks, bytes that are no
// character), `out` then holding the text above, in UTF-8.
bool rtfToPlainText(std::string_view rtf, std::string_view lineEnd, int codePage,
                    std::string& out);

}  // namespace ovk::rtf
