# Host-only: the Linux console program qk4410upd. The SG_IO transport and the
# Linux forwarders are built here, not in the portable layers, because they
# need the Linux headers; the console's texts are UTF-8 (the core's stay code
# page 932 for the Windows program).
file(GLOB FWU_SGIO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/drive/linux/*.cpp)
add_library(fwu_sgio STATIC ${FWU_SGIO_SOURCES})
target_link_libraries(fwu_sgio PUBLIC fwu_drive)

file(GLOB FWU_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cli/*.cpp
     ${CMAKE_SOURCE_DIR}/cli/rules/*.cpp)
add_library(fwu_cli STATIC ${FWU_CLI_SOURCES})
target_link_libraries(fwu_cli PUBLIC fwu_sgio fwu_update)
target_compile_options(fwu_cli PRIVATE -fexec-charset=UTF-8)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FWU_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
file(GLOB FWU_LINUX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/linux/*.cpp)
add_library(fwu_linux STATIC ${FWU_LINUX_SOURCES})
target_link_libraries(fwu_linux PUBLIC PkgConfig::FWU_SYSTEMD)

add_executable(qk4410upd ${CMAKE_SOURCE_DIR}/cli/linux/Main.cpp)
target_link_libraries(qk4410upd PRIVATE fwu_cli fwu_linux)
install(TARGETS qk4410upd RUNTIME DESTINATION bin)
# The manual page names the version of cmake/product.cmake.
configure_file(${CMAKE_SOURCE_DIR}/cli/qk4410upd.1.in ${FWU_GENERATED_DIR}/product/qk4410upd.1
               @ONLY)
install(FILES ${FWU_GENERATED_DIR}/product/qk4410upd.1 DESTINATION share/man/man1)

# The tests of the transport and of the console program's runs; the drive
# tests run their one CDB table through the SG_IO transport too (their texts
# stay code page 932).
foreach(area sgio cli linux drive)
  if(TARGET test_${area})
    target_link_libraries(test_${area} PRIVATE fwu_cli fwu_linux)
  endif()
endforeach()
foreach(area sgio cli linux)
  if(TARGET test_${area})
    target_compile_options(test_${area} PRIVATE -fexec-charset=UTF-8)
  endif()
endforeach()
