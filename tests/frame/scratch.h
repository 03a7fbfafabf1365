// A fresh scratch folder for a frame test, under OVK_TEST_TMP.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path frameScratch(const std::string& name) {
    const char* tmp = std::getenv("OVK_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "frame" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
