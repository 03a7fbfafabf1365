// The programs' versions, and the line each prints for --version.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// The versions of the editor (ovktool goes with it) and of the reader.
inline constexpr char kVersionNumber[] = "3.70";
inline constexpr char kReaderVersionNumber[] = "0.99";

// "`program` (Ovkbase) `version`" and a line end.
inline std::string versionLine(std::string_view program, std::string_view version) {
    return std::string(program) + " (Ovkbase) " + std::string(version) + "\n";
}

}  // namespace ovk
