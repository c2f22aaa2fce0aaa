#pragma once
// The build's folders and programs, for the test programs. Their values are absolute paths that
// differ from one checkout to the next, so they are not on the test files' compile lines: one
// generated source of the build (build_paths.cpp, written by tests/CMakeLists.txt) defines these
// functions, and the compile lines name only the calls (KORVAN_SOURCE_DIR stands for
// korvan_build::source_dir(), see korvan_test_paths in cmake/KorvanLibrary.cmake). The test
// files then compile the same in every checkout, and ccache shares them between checkouts.
namespace korvan_build {
const char* source_dir();      // the source tree
const char* fixtures_dir();    // tests/fixtures of the source tree
const char* binary_dir();      // the build folder
const char* game_dir();        // the game folder the build lays out
const char* executable();      // the built client
const char* splash_picture();  // the loading splash the build makes
const char* game_config();     // the game folder's clientconfig.ecl
const char* varnel_pack();     // the archive packer
const char* encipher();        // the script encipher tool
const char* make_world();      // the world's data tool
const char* file_faults();     // the library the tests preload to make a file fail
}  // namespace korvan_build
