# Build types: Debug, Release, and Sanitize (ASan + UBSan, no recovery).
option(VOLTEKA_WERROR "Treat warnings as errors" OFF)
option(VOLTEKA_BUILD_TESTS "Build the test suite" ON)
option(VOLTEKA_BUILD_BENCH "Build volteka-bench" ON)
# A library's sources compile in batches of a few files each: the big headers (Bullet, json, the
# engine's) are parsed once per batch instead of once per file. A source file therefore shares
# its translation unit with its neighbours: names in an anonymous namespace or `static` ones
# must not repeat across the files of one library, and no file may leave a macro or a
# `using namespace` behind. -DVOLTEKA_UNITY_BATCH_SIZE=0 (one batch per library) shows every
# clash at once; a file that must keep such a name is listed with SKIP_UNITY_BUILD_INCLUSION in
# its folder's CMakeLists.txt.
option(VOLTEKA_UNITY_BUILD "Compile the libraries in batches (unity build)" ON)
set(VOLTEKA_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
# lld (a listed package) links the test executables, each most of the libraries with their
# debug information, much faster than ld.bfd.
option(VOLTEKA_USE_LLD "Link with lld when the compiler accepts it" ON)
if(VOLTEKA_USE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" VOLTEKA_HAVE_LLD)
    if(VOLTEKA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_fuzz_default ON)
else()
    set(_fuzz_default OFF)
endif()
option(VOLTEKA_BUILD_FUZZ "Build libFuzzer targets (clang only)" ${_fuzz_default})

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

# Line tables alone (-g1) still give the sanitizers' reports and a crash every function, file and
# line, and halve the compile time of the big translation units; CI builds so. A debugger's view
# of variables needs the full -g.
option(VOLTEKA_LINE_TABLES_ONLY "Debug information of Debug and Sanitize: line tables only" OFF)
if(VOLTEKA_LINE_TABLES_ONLY)
    set(_volteka_debug_info -g1)
    set(CMAKE_CXX_FLAGS_DEBUG -g1)
else()
    set(_volteka_debug_info -g)
endif()
set(CMAKE_CXX_FLAGS_SANITIZE
    "-O1 ${_volteka_debug_info} -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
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
    # A fuzz target compiles its decoder's sources itself and takes the rest from the libraries:
    # a batch holding that source as well would define it twice.
    if(VOLTEKA_UNITY_BUILD AND NOT VOLTEKA_BUILD_FUZZ)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${VOLTEKA_UNITY_BATCH_SIZE})
        # g++ takes a type from an anonymous namespace in an included source file for one in a
        # header; in a batch every source is included, and each still has a file of its own.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
