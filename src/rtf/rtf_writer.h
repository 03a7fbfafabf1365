// RTF writer: the document model as an RTF document of code page 936.
//
// Fonts are written with the GB2312 character set (\fcharset134) unless the model
// names another non-Western set; text a font's code page holds is written as \'xx
// bytes, every other character as \uN with "?" for readers that do not know \u.
// Embedded objects are written back exactly as they were read.
#pragma once

#include "rtf/rtf_document.h"

#include <string>

namespace ovk::rtf {

std::string writeRtf(const Document& doc);

}  // namespace ovk::rtf
