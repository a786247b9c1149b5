# Warning and sanitizer flags shared by every target of the project, and the
# helper that turns one source folder into a static library plus the unit-test
# executable that holds the folder's *_test.cpp files.

add_library(replaykit_options INTERFACE)
target_compile_options(replaykit_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
target_include_directories(replaykit_options INTERFACE ${PROJECT_SOURCE_DIR})
# The one version every program reports with --version and the package has.
target_compile_definitions(replaykit_options INTERFACE REPLAYKIT_VERSION="${PROJECT_VERSION}")

if(REPLAYKIT_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # The sanitizers' instrumentation makes g++ 12 report uninitialised reads
  # inside libstdc++ (std::regex, std::function) that are not there; the
  # warning stays on in the ordinary build.
  target_compile_options(replaykit_options INTERFACE ${sanitize_flags} -Wno-maybe-uninitialized)
  target_link_options(replaykit_options INTERFACE ${sanitize_flags})
endif()

# replaykit_library(NAME DIR [DEPS ...]): a static library from every .cpp below
# DIR except *_test.cpp, and NAME_tests from the *_test.cpp files, registered
# with CTest. New files are picked up on the next build without editing CMake.
function(replaykit_library name dir)
  cmake_parse_arguments(arg "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "_test\\.cpp$")
  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")

  add_library(${name} STATIC ${lib_sources})
  target_link_libraries(${name} PUBLIC replaykit_options ${arg_DEPS})

  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${arg_TEST_DEPS} GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
