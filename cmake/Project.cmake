# Build conventions shared by every folder: one static library per subsystem
# folder, sources picked up from the folder, GBK execution charset everywhere.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)
find_package(Threads REQUIRED)

# Every target of the system: UTF-8 sources, GBK texts in the program.
# Clang knows no execution charset but UTF-8; it builds only the fuzzers
# (scripts/fuzz), whose decoders do not depend on the texts of literals.
add_compile_options(-finput-charset=UTF-8 -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fexec-charset=GBK)
endif()
if(CL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CL_TSAN)
  if(CL_SANITIZE)
    message(FATAL_ERROR "CL_TSAN and CL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(CL_STD_PCH <string> <vector> <map> <unordered_map> <memory> <algorithm> <cstring> <cstdint> <cstdio>)

# cl_subsystem(NAME [RECURSE] DEPS dep...): the static library of client/NAME
# (with RECURSE, of its sub-folders too).
function(cl_subsystem name)
  cmake_parse_arguments(A "RECURSE" "" "DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(cl_${name} STATIC ${srcs} ${hdrs})
  target_include_directories(cl_${name} PUBLIC ${CMAKE_SOURCE_DIR}/client)
  target_link_libraries(cl_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_PCH)
    target_precompile_headers(cl_${name} PRIVATE ${A_PCH})
  else()
    target_precompile_headers(cl_${name} PRIVATE ${CL_STD_PCH})
  endif()
endfunction()

# cl_test_folder(NAME LIBS lib...): one test executable for tests/NAME.
function(cl_test_folder name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # The sanitizer options go into each executable itself: from a static
  # library nothing would pull them in (the run-time has defaults of its own).
  add_executable(test_${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
  target_link_libraries(test_${name} PRIVATE ${A_LIBS} cl_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> ${CL_STD_PCH})
  # The tests' own code needs no optimisation (the code under test keeps the
  # build's level); unoptimised, the many test sources compile markedly faster.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(test_${name} PRIVATE -O0)
  endif()
  # Nor the undefined-behaviour checks: the code under test keeps them, and
  # in the tests' own sources they nearly doubled the compile time of each.
  if(CL_SANITIZE)
    target_compile_options(test_${name} PRIVATE -fno-sanitize=undefined)
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
