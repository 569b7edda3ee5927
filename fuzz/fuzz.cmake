# libFuzzer targets of the host build: one program per fuzz/*.cpp, named
# fuzz_<file name>, each built with the fuzzer, AddressSanitizer and UBSan
# over the libraries it exercises. They need clang; configure a build of
# their own (scripts/fuzz-short does):
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
#         -DCMAKE_C_COMPILER=clang -DFWU_FUZZ=ON
#   ninja -C build/fuzz fuzz_targets
# Seeds live in fuzz/corpus/<target>/.
option(FWU_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(NOT FWU_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FWU_FUZZ=ON needs clang++ as CMAKE_CXX_COMPILER")
endif()

# clang converts literals to UTF-8 only: the execution character set options
# of the other builds are dropped here (the core's Japanese texts stay code
# page 932, written as escapes in their converted tables).
set(fwu_fuzz_dropped -fexec-charset=CP932 -fexec-charset=US-ASCII)
function(fwu_fuzz_drop_charset target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(REMOVE_ITEM options ${fwu_fuzz_dropped})
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
get_directory_property(fwu_dir_options COMPILE_OPTIONS)
list(REMOVE_ITEM fwu_dir_options ${fwu_fuzz_dropped})
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${fwu_dir_options}")
get_property(fwu_all_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
foreach(target ${fwu_all_targets})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
    fwu_fuzz_drop_charset(${target})
  endif()
endforeach()

set(FWU_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
# Coverage for the code under test, not only for the targets themselves.
foreach(library fwu_drive fwu_update fwu_app fwu_ui fwu_sim)
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${FWU_FUZZ_SANITIZERS})
  endif()
endforeach()

# fwu_fuzz_target(NAME SOURCE...): one libFuzzer program fuzz_NAME. Every
# target registered here is listed in <build>/fuzz-targets.txt (name and
# first source per line), which scripts/fuzz-short reads, so a new target
# needs nothing else to join the smoke and long runs. Each fuzz/*.cpp is a
# target of its own.
function(fwu_fuzz_target name)
  add_executable(fuzz_${name} ${ARGN})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${FWU_FUZZ_SANITIZERS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${FWU_FUZZ_SANITIZERS})
  target_link_libraries(fuzz_${name} PRIVATE fwu_sim fwu_core Threads::Threads)
  list(GET ARGN 0 first)
  get_filename_component(first ${first} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY FWU_FUZZ_TARGETS "${name}\t${first}")
  add_dependencies(fuzz_targets fuzz_${name})
endfunction()
add_custom_target(fuzz_targets)

# Written once the whole project is configured, so that targets registered
# after this file still count.
function(fwu_fuzz_write_list)
  get_property(entries GLOBAL PROPERTY FWU_FUZZ_TARGETS)
  list(SORT entries)
  string(REPLACE ";" "\n" text "${entries}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL fwu_fuzz_write_list)

file(GLOB fwu_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source ${fwu_fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  fwu_fuzz_target(${name} ${source})
endforeach()
