// ovktool: one verb per command. Each verbs_*.cpp registers its verbs with a
// static VerbRegistrar; main.cpp lists and dispatches them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ovktool {

// Exit codes shared by every verb.
enum ExitCode : int {
    kOk = 0,
    kFailure = 1,  // the operation failed (damaged file, write error, ...)
    kUsage = 2,    // wrong arguments
    kBusy = 3,     // the library is locked by another program: try again later
};

// What the exit codes mean, printed under every verb's help.
inline constexpr std::string_view kExitCodesHelp =
    "\nexit status:\n"
    "  0  done\n"
    "  1  failed (damaged library, write error, ...); the message says why\n"
    "  2  wrong arguments\n"
    "  3  the library is busy: another program has it open for writing; try again later\n";

struct Verb {
    std::string_view name;
    std::string_view summary;  // one line for the verb list
    std::string_view help;     // full text printed by `ovktool VERB --help`
    int (*run)(const std::vector<std::string>& args);  // args after the verb
};

struct VerbRegistrar {
    explicit VerbRegistrar(const Verb& verb);
};

// Helpers for verbs.
std::string readAll(std::FILE* in);                  // whole stream as bytes
bool readFile(const std::string& path, std::string& out, std::string& error);
bool writeAll(std::FILE* out, std::string_view bytes);
int fail(std::string_view message);                  // "ovktool: message" on stderr, kFailure
int usage(std::string_view verb, std::string_view message);  // message + hint, kUsage
// Library text (code page 936 as GB18030) as UTF-8 for the terminal.
std::string terminalText(std::string_view gbk);
// A command-line argument (UTF-8) as library text (code page 936 as GB18030).
std::string libraryText(std::string_view utf8);
// The folder this program runs from (no '/' at the end), where the programs, the CHM
// compiler and the language files shipped with it lie; empty when it cannot be told.
std::string programFolder();

}  // namespace ovktool
