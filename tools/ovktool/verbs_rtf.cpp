// Verbs over RTF articles: rtf2txt, rtf-normalize.
#include "verbs.h"

#include "base/file_replace.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"

#include <cstdio>
#include <cstring>
#include <system_error>

namespace ovktool {
namespace {

// Reads the RTF named by `path` ("-": standard input) into `rtf`; on failure prints
// the error and returns false with `code` set.
bool readRtfInput(const std::string& path, std::string& rtf, int& code) {
    std::string error;
    // "-" reads all of standard input; a named file that cannot be read sets `code` from fail()
    // and stops here.
    if (path == "-") {
        rtf = readAll(stdin);
    } else if (!readFile(path, rtf, error)) {
        code = fail(error);
        return false;
    }
    // The content is checked as well, so a readable file that is not RTF also fails, and "-" is
    // named "standard input" in the message.
    if (!ovk::rtf::isRtf(rtf)) {
        code = fail((path == "-" ? std::string("standard input") : path) + ": not an RTF document");
        return false;
    }
    return true;
}

// Writes `bytes` to `path` ("-" or empty: standard output).
int writeOutput(const std::string& path, std::string_view bytes) {
    // An empty path (rtf-normalize without OUT) or "-" writes to standard output.
    if (path.empty() || path == "-") return writeAll(stdout, bytes) ? kOk : fail("write error");
    try {
        // replaceFileContents raises std::system_error, whose error code is turned into its
        // strerror text after the path.
        ovk::replaceFileContents(path, bytes);
    } catch (const std::system_error& e) {
        return fail(path + ": " + std::strerror(e.code().value()));
    }
    return kOk;
}

int rtf2txt(const std::vector<std::string>& args) {
    std::string in, out;
    bool crlf = false, gbk = false;
    // Options may come in any order. "-o" takes the next argument, and a lone "-" counts as the
    // input file, since only arguments longer than one character that start with '-' are options.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--crlf") {
            crlf = true;
        } else if (a == "--gbk") {
            gbk = true;
        } else if (a == "-o") {
            if (++i >= args.size()) return usage("rtf2txt", "-o needs a file name");
            out = args[i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("rtf2txt", "unknown option " + a);
        } else if (in.empty()) {
            in = a;
        } else {
            return usage("rtf2txt", "more than one input file");
        }
    }
    if (in.empty()) return usage("rtf2txt", "no input file");
    std::string rtf;
    int code = kOk;
    if (!readRtfInput(in, rtf, code)) return code;
    // --gbk returns before --crlf is looked at, so with both given the output is the code page 936
    // text.
    if (gbk) return writeOutput(out, ovk::rtf::rtfToPlainTextGbk(rtf));
    std::string text = ovk::rtf::rtfToPlainText(rtf, crlf ? "\r\n" : "\n");
    // Only the LF form gets a final line end, and only when there is text: "a\nb" is written as
    // "a\nb\n", while with --crlf it stays "a\r\nb".
    if (!crlf && !text.empty()) text += '\n';
    return writeOutput(out, text);
}

// Takes IN and an optional OUT; any argument longer than one character that starts with '-' is
// refused, while "-" itself is allowed.
int rtfNormalize(const std::vector<std::string>& args) {
    if (args.empty()) return usage("rtf-normalize", "no input file");
    if (args.size() > 2) return usage("rtf-normalize", "too many arguments");
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return usage("rtf-normalize", "unknown option " + a);
    std::string rtf;
    int code = kOk;
    if (!readRtfInput(args[0], rtf, code)) return code;
    // The document is parsed and then written again. Without OUT an empty path is passed, which
    // writeOutput sends to standard output.
    return writeOutput(args.size() > 1 ? args[1] : "", ovk::rtf::writeRtf(ovk::rtf::readRtf(rtf)));
}

// Registers rtf2txt with its usage text and handler.
const VerbRegistrar kRtf2Txt{Verb{
    "rtf2txt", "the text an RTF article shows",
    "usage: ovktool rtf2txt FILE.rtf [-o OUT] [--crlf | --gbk]\n"
    "\n"
    "Prints the text that the article editor shows for an RTF document: one line per\n"
    "paragraph, tabs kept, pictures and objects left out. FILE \"-\" reads standard input.\n"
    "\n"
    "  -o OUT   write to OUT instead of standard output\n"
    "  --crlf   UTF-8 with CR LF between lines and no final line end\n"
    "  --gbk    code page 936 with CR LF between lines, as search sees the article\n"
    "\n"
    "Without an option the text is UTF-8 with LF line ends and a final LF.\n"
    "Exit status: 0 done, 1 unreadable or not RTF, 2 wrong arguments.\n",
    rtf2txt}};

// Registers rtf-normalize with its usage text and handler.
const VerbRegistrar kRtfNormalize{Verb{
    "rtf-normalize", "read an RTF document and write it back",
    "usage: ovktool rtf-normalize IN.rtf [OUT.rtf]\n"
    "\n"
    "Reads IN (\"-\": standard input) and writes it again as the article editor saves\n"
    "RTF: code page 936, GB2312 fonts, \\uN for other characters, embedded objects\n"
    "unchanged. Without OUT the result goes to standard output.\n"
    "Exit status: 0 done, 1 unreadable or not RTF, 2 wrong arguments.\n",
    rtfNormalize}};

}  // namespace
}  // namespace ovktool
