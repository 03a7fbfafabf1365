/*
 * Dispatches the ovktool command line to a registered verb, and holds the helpers verbs share for
 * reading, writing and reporting. Each verb is added to a static list by a VerbRegistrar
 * constructor run during static initialisation, and main finds argv[1] in that list. The program
 * help and the version line are handled before the catalogue texts are loaded in the session
 * language. A verb receives only the arguments after its name, and exceptions escaping it become a
 * failure message.
 */
#include "verbs.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "frame/ini_file.h"
#include "frame/language.h"
#include "frame/version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace ovktool {
namespace {

// A function-local static is built on first use, so VerbRegistrar objects in other files can
// append to it during static initialisation whatever order those files are initialised in.
std::vector<Verb>& registry() {
    static std::vector<Verb> verbs;
    return verbs;
}

void printVerbs(std::FILE* out) {
    // Sorts a copy, so the registry keeps its registration order for dispatch.
    auto verbs = registry();
    std::sort(verbs.begin(), verbs.end(),
              [](const Verb& a, const Verb& b) { return a.name < b.name; });
    std::fprintf(out,
                 "usage: ovktool VERB [ARGS...]\n"
                 "       ovktool VERB --help\n"
                 "       ovktool --version\n\n"
                 "Works on Ovkbase libraries (.ovk) and their text from the command line.\n"
                 "Terminal text is UTF-8; library text is code page 936, written as GB18030.\n\nverbs:\n");
    // The names are string_views that need not end in a null, so each is printed with an explicit
    // precision; the name is padded to 18 columns so the summaries line up.
    for (const Verb& v : verbs)
        std::fprintf(out, "  %-18.*s %.*s\n", int(v.name.size()), v.name.data(),
                     int(v.summary.size()), v.summary.data());
    std::fwrite(kExitCodesHelp.data(), 1, kExitCodesHelp.size(), out);
}

// The catalogue's texts (the message for a damaged library among them) in the language
// of the session, from the language file beside the program; without it they stay
// Simplified Chinese.
void followSessionLanguage() {
    ovk::IniFile file;
    if (file.load(programFolder() + "/" + std::string(ovk::kLanguageFolder) + "/" +
                  ovk::defaultLanguageFile(ovk::sessionLocaleName(), ovk::Program::Editor)))
        ovk::applyStrings(file, ovk::editorCatalogue());
}

}  // namespace

VerbRegistrar::VerbRegistrar(const Verb& verb) { registry().push_back(verb); }

std::string readAll(std::FILE* in) {
    std::string data;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
    return data;
}

bool readFile(const std::string& path, std::string& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    out = readAll(f);
    // The error state is read before fclose, since the stream cannot be queried once closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = path + ": read error";
    return ok;
}

bool writeAll(std::FILE* out, std::string_view bytes) {
    // The flush makes a buffered write error show up here rather than unreported at exit.
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

int fail(std::string_view message) {
    std::fprintf(stderr, "ovktool: %.*s\n", int(message.size()), message.data());
    return kFailure;
}

int usage(std::string_view verb, std::string_view message) {
    std::fprintf(stderr, "ovktool %.*s: %.*s\n(see: ovktool %.*s --help)\n", int(verb.size()),
                 verb.data(), int(message.size()), message.data(), int(verb.size()), verb.data());
    return kUsage;
}

std::string programFolder() {
    std::error_code ec;
    // Depends on /proc/self/exe; where that link cannot be read, the result is an empty string.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string terminalText(std::string_view gbk) { return ovk::gbkToUtf8(gbk); }
std::string libraryText(std::string_view utf8) { return ovk::utf8ToGbk(utf8); }

}  // namespace ovktool

int main(int argc, char** argv) {
    using namespace ovktool;
    if (argc < 2) {
        printVerbs(stderr);
        return kUsage;
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printVerbs(stdout);
        return kOk;
    }
    if (name == "--version" || name == "-v") {
        std::fputs(ovk::versionLine("ovktool", ovk::kVersionNumber).c_str(), stdout);
        return kOk;
    }
    // Loaded only once a verb is about to run, because the program help and the version line do
    // not use the catalogue.
    followSessionLanguage();
    for (const Verb& v : registry()) {
        if (v.name != name) continue;
        std::vector<std::string> args(argv + 2, argv + argc);
        // Any "--help" argument wins, even one meant as an option's value, as in "--password
        // --help".
        if (std::find(args.begin(), args.end(), "--help") != args.end()) {
            std::fwrite(v.help.data(), 1, v.help.size(), stdout);
            std::fwrite(kExitCodesHelp.data(), 1, kExitCodesHelp.size(), stdout);
            return kOk;
        }
        try {
            return v.run(args);
        } catch (const std::exception& e) {
            return fail(terminalText(e.what()));
        }
    }
    // Reached when no registered name matches; the usage list follows on stderr.
    std::fprintf(stderr, "ovktool: unknown verb \"%s\"\n\n", argv[1]);
    printVerbs(stderr);
    return kUsage;
}
