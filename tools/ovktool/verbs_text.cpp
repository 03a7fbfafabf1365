// Text verbs: filters from standard input to standard output over library text
// (code page 936 bytes; Big5 bytes on the Big5 side).
#include "verbs.h"

#include "transfer/chinese_text.h"
#include "transfer/html_to_text.h"
#include "transfer/title_text.h"

#include <cstdio>
#include <set>

namespace ovktool {
namespace {

// Reads standard input, writes `convert(input)` to standard output. `flags` are the
// options the verb knows; each may be given once.
template <typename Convert>
int filter(std::string_view verb, const std::vector<std::string>& args,
           const std::set<std::string>& flags, Convert convert) {
    // Implements the text filter verbs, each of which reads all of standard input, converts it
    // once, and writes the result to standard output. filter does the shared work: it accepts only
    // the arguments in the verb's set of flags, records which ones were given, and passes them
    // with the input to the conversion callable. plainFilter turns a function from string_view to
    // string that takes no options into such a callable through its template parameter, so most
    // verbs are single registrations. html2text and compress-spaces call filter directly because
    // they read flags.
    std::set<std::string> given;
    for (const std::string& a : args) {
        // An argument must match a flag exactly, dashes included. A flag given twice is recorded
        // only once.
        if (!flags.count(a)) return usage(verb, "unknown argument \"" + a + "\"");
        given.insert(a);
    }
    // All input is read before anything is written, and a read error stops the verb before any
    // output.
    const std::string input = readAll(stdin);
    if (std::ferror(stdin)) return fail("cannot read standard input");
    // The converted text goes out in one write; a failed write becomes the verb's failure.
    if (!writeAll(stdout, convert(input, given))) return fail("cannot write standard output");
    return kOk;
}

// Function is fixed at compile time, so the lambda captures nothing. The empty flag set makes
// every argument a usage error.
template <std::string (*Function)(std::string_view)>
int plainFilter(std::string_view verb, const std::vector<std::string>& args) {
    return filter(verb, args, {},
                  [](const std::string& in, const std::set<std::string>&) { return Function(in); });
}

int runHtml2Text(const std::vector<std::string>& args) {
    return filter("html2text", args, {"--keep-links"},
                  [](const std::string& in, const std::set<std::string>& given) {
                      return ovk::HtmlToText(in, given.count("--keep-links") > 0);
                  });
}

int runCompressSpaces(const std::vector<std::string>& args) {
    return filter("compress-spaces", args, {"--words", "--lines"},
                  [](const std::string& in, const std::set<std::string>& given) {
                      const bool words = given.count("--words") > 0;
                      // Dropping blank lines is the default when no flag is given; --words alone
                      // turns it off.
                      const bool lines = given.count("--lines") > 0 || given.empty();
                      // Word spaces are compressed first, so a line left holding only spaces is
                      // then dropped as blank.
                      std::string text = words ? ovk::compressWordSpaces(in) : in;
                      if (!lines) return text;
                      std::string kept;
                      for (std::string_view line : ovk::dropBlankLines(ovk::splitLines(text)))
                          kept.append(line);
                      return kept;
                  });
}

// The lambda passes the --keep-links flag to HtmlToText.
const VerbRegistrar html2text({
    "html2text", "plain text of an HTML page (stdin to stdout)",
    "usage: ovktool html2text [--keep-links] < page.htm > page.txt\n"
    "Converts an HTML page to the plain text of an article: style sheets and scripts\n"
    "are dropped, line breaks become CR LF. --keep-links writes each link's target\n"
    "after its text as \"[text target ]\". Bytes in, bytes out (code page 936).\n",
    runHtml2Text});

const VerbRegistrar gb2big5({
    "gb2big5", "GB2312 text to Big5 (stdin to stdout)",
    "usage: ovktool gb2big5 < gb.txt > big5.txt\n"
    "Converts GB2312 characters to their traditional Big5 forms; a character Big5\n"
    "lacks becomes two spaces, other bytes are kept.\n",
    [](const std::vector<std::string>& a) { return plainFilter<ovk::gbToBig5>("gb2big5", a); }});

const VerbRegistrar big52gb({
    "big52gb", "Big5 text to GB2312 (stdin to stdout)",
    "usage: ovktool big52gb < big5.txt > gb.txt\n"
    "Converts Big5 characters to their simplified GB2312 forms; a character GB2312\n"
    "lacks becomes two spaces, other bytes are kept.\n",
    [](const std::vector<std::string>& a) { return plainFilter<ovk::big5ToGb>("big52gb", a); }});

const VerbRegistrar hz2gb({
    "hz2gb", "HZ-encoded text to GB2312 (stdin to stdout)",
    "usage: ovktool hz2gb < hz.txt > gb.txt\n"
    "Decodes each \"~{...~}\" run to GB2312; \"~~\" and line continuations are kept.\n",
    [](const std::vector<std::string>& a) { return plainFilter<ovk::hzToGb>("hz2gb", a); }});

const VerbRegistrar compressSpaces({
    "compress-spaces", "remove spaces between Chinese characters and blank lines",
    "usage: ovktool compress-spaces [--words] [--lines] < in.txt > out.txt\n"
    "--words  drops every space next to a double-byte character\n"
    "--lines  drops blank lines (only blanks and control characters)\n"
    "Both may be given (words first); with neither, --lines, as the program's default.\n",
    runCompressSpaces});

const VerbRegistrar join({
    "join", "join lines into one paragraph (stdin to stdout)",
    "usage: ovktool join < in.txt > out.txt\n"
    "Drops every CR and LF.\n",
    [](const std::vector<std::string>& a) { return plainFilter<ovk::joinParagraph>("join", a); }});

const VerbRegistrar cleanTitle({
    "clean-title", "a text as a clean one-line title (stdin to stdout)",
    "usage: ovktool clean-title < text > title\n"
    "Control characters become blanks, a half double-byte character is dropped and\n"
    "the ends are trimmed. Writes no line break of its own.\n",
    [](const std::vector<std::string>& a) {
        return plainFilter<ovk::CleanTitleText>("clean-title", a);
    }});

// This registrar's name is in this file's unnamed namespace, so it cannot clash with the safeName
// function in verbs_store.cpp.
const VerbRegistrar safeName({
    "safe-name", "a title as a safe file name (stdin to stdout)",
    "usage: ovktool safe-name < title > name\n"
    "Replaces \\ / : * ? \" < > | and NUL with \"_\" and guards against empty, \".\",\n"
    "\"..\" and hidden names. Writes no line break of its own.\n",
    [](const std::vector<std::string>& a) {
        return plainFilter<ovk::SafeFileName>("safe-name", a);
    }});

}  // namespace
}  // namespace ovktool
