#!/bin/sh
# Draws the attachment windows under Xvfb into PNG files for a look:
#   scripts/screenshots-attachments.sh [BUILD_DIR] [OUT_DIR]
# BUILD_DIR is a configured and built tree of this project (ovkui built), default
# ./build; OUT_DIR defaults to BUILD_DIR/screenshots.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$build/screenshots}
work=$build/screenshots-attachments
mkdir -p "$work" "$out"
cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(shots CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets PrintSupport Network Test)
find_package(ZLIB REQUIRED)
find_package(X11 REQUIRED)
add_executable(shots $src/scripts/screenshots-attachments.cpp)
target_include_directories(shots PRIVATE $src/src $src)
target_link_libraries(shots $build/libovkui.a $build/libovkplatform.a $build/libovkcore.a
  ZLIB::ZLIB \${X11_X11_LIB} Qt6::Widgets Qt6::WebEngineWidgets Qt6::PrintSupport Qt6::Network Qt6::Test)
file(GLOB icons $src/data/icons/*.svg)
foreach(f \${icons})
  get_filename_component(n \${f} NAME)
  set_source_files_properties(\${f} PROPERTIES QT_RESOURCE_ALIAS \${n})
endforeach()
qt_add_resources(shots icons PREFIX /icons FILES \${icons})
CMAKE
cmake -S "$work" -B "$work/b" >/dev/null
cmake --build "$work/b" -j2 >/dev/null
QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox xvfb-run -a -s "-screen 0 1024x768x24" \
  "$work/b/shots" "$out"
