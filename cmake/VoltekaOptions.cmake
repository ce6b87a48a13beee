# Build types: Debug, Release, and Sanitize (ASan + UBSan, no recovery).
option(VOLTEKA_WERROR "Treat warnings as errors" OFF)
option(VOLTEKA_BUILD_TESTS "Build the test suite" ON)
option(VOLTEKA_BUILD_BENCH "Build volteka-bench" ON)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_fuzz_default ON)
else()
    set(_fuzz_default OFF)
endif()
option(VOLTEKA_BUILD_FUZZ "Build libFuzzer targets (clang only)" ${_fuzz_default})

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_FLAGS_SANITIZE
    "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
    CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined" CACHE STRING "" FORCE)

add_library(volteka_warnings INTERFACE)
target_compile_options(volteka_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(VOLTEKA_WERROR)
    target_compile_options(volteka_warnings INTERFACE -Werror)
endif()
# The sanitizers' instrumentation makes g++'s flow analysis report uninitialised values inside the
# standard library (std::function in std::regex) that are not there.
target_compile_options(volteka_warnings INTERFACE
    $<$<CONFIG:Sanitize>:-Wno-maybe-uninitialized>)
# g++ 12 at -O2 reports overlapping copies inside std::string assignments that cannot happen
# (a known false positive of its -Wrestrict), and uninitialised members when it inlines the
# destructor of a std::variant that holds strings and vectors (property values) that cannot be.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(volteka_warnings INTERFACE
        $<$<CONFIG:Release>:-Wno-restrict -Wno-maybe-uninitialized>)
endif()

# Every build a developer makes (Release included) is a development build: it writes the log
# lines that --verbose, the tests and a bug report rely on. A distribution build is what players
# get: no development log, debug objects or network simulation.
option(VOLTEKA_DISTRIBUTION "Build for distribution: no development logging" OFF)
function(volteka_library name)
    target_link_libraries(${name} PRIVATE volteka_warnings)
    if(NOT VOLTEKA_DISTRIBUTION)
        target_compile_definitions(${name} PUBLIC VOLTEKA_DEVELOPMENT_BUILD=1)
    endif()
endfunction()
