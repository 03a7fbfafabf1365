// Text files on disk and the library's byte text. Files are read in UTF-8 or in code
// page 936, web pages in the charset they declare; text files are written in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// True when `bytes` is well-formed UTF-8 (ASCII included).
bool isValidUtf8(std::string_view bytes);

// The code page a text file is written in: UTF-8 (65001) when it begins with the UTF-8
// byte order mark, or is valid UTF-8 holding a character outside ASCII; else 936.
int textFileCodePage(std::string_view bytes);

// The code page a web page declares: its byte order mark, else the charset of a <meta>
// tag before <body>. 0 when it declares none, or one this program cannot read.
int htmlDeclaredCodePage(std::string_view page);

// The content of a text file as library text: without a byte order mark, lone LF and lone
// CR turned into CR LF.
std::string textFileToLibrary(std::string_view bytes);

// A web page as library text (line breaks kept as they are): in its declared code page,
// else by the rule of text files.
std::string htmlFileToLibrary(std::string_view page);

// Library text as the content of a .txt file: UTF-8 without a byte order mark.
std::string libraryToTextFile(std::string_view text);

}  // namespace ovk
