# The shipped program (windows configuration only): the GUI executable
# qk4410upd.exe from the composition root ui/win32/Main.cpp, the compiled
# resources and the Win32 layer. The resources are also written as a .res
# file, which the resource check reads.
set(FWU_RES_DIR ${CMAKE_SOURCE_DIR}/ui/res)
set(FWU_RES_WORK ${CMAKE_BINARY_DIR}/ui-res)
set(FWU_RESOURCE_OBJECT ${FWU_RES_WORK}/qk4410upd_res.o)
set(FWU_RESOURCE_FILE ${FWU_RES_WORK}/qk4410upd.res)
file(GLOB FWU_RES_SOURCES CONFIGURE_DEPENDS ${FWU_RES_DIR}/*.rc ${FWU_RES_DIR}/*.rh
     ${FWU_RES_DIR}/*.h ${FWU_RES_DIR}/*.ico)
add_custom_command(
  OUTPUT ${FWU_RESOURCE_OBJECT} ${FWU_RESOURCE_FILE}
  COMMAND sh ${FWU_RES_DIR}/build-resources.sh ${CMAKE_RC_COMPILER} ${FWU_GENERATED_DIR}
          ${FWU_RES_WORK} ${FWU_RESOURCE_OBJECT} coff
  COMMAND sh ${FWU_RES_DIR}/build-resources.sh ${CMAKE_RC_COMPILER} ${FWU_GENERATED_DIR}
          ${FWU_RES_WORK} ${FWU_RESOURCE_FILE} res
  DEPENDS ${FWU_RES_SOURCES} ${FWU_RES_DIR}/build-resources.sh
          ${FWU_GENERATED_DIR}/product/Product.h ${FWU_GENERATED_DIR}/product/qk4410upd.manifest
  COMMENT "Compiling the dialog templates (code page 932)"
  VERBATIM)
add_custom_target(fwu_resources DEPENDS ${FWU_RESOURCE_OBJECT} ${FWU_RESOURCE_FILE})

if(EXISTS ${CMAKE_SOURCE_DIR}/ui/win32/Main.cpp)
  add_executable(qk4410upd WIN32 ${CMAKE_SOURCE_DIR}/ui/win32/Main.cpp
                 ${CMAKE_SOURCE_DIR}/ui/win32/runtime/LeanRuntime.cpp ${FWU_RESOURCE_OBJECT})
  set_target_properties(qk4410upd PROPERTIES OUTPUT_NAME qk4410upd)
  target_link_libraries(qk4410upd PRIVATE fwu_win32 comctl32)
  # The link drops sections nothing refers to and writes a map beside the
  # program, from which scripts/size-report tells what each library adds.
  # The debug information stays in the build's program; the release strips it.
  target_link_options(qk4410upd PRIVATE -static-libgcc -static-libstdc++ -Wl,--gc-sections
                      -Wl,-Map=${CMAKE_BINARY_DIR}/qk4410upd.map)
  # Size before speed for all the code the program is made of: an update's
  # time goes to the drive's waits, not to the program's own work.
  foreach(fwu_part qk4410upd fwu_win32 fwu_ui fwu_app fwu_update fwu_drive)
    get_target_property(fwu_part_type ${fwu_part} TYPE)
    if(NOT fwu_part_type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${fwu_part} PRIVATE -Os -fno-exceptions -fno-rtti
                             -fno-asynchronous-unwind-tables)
    endif()
  endforeach()
endif()
