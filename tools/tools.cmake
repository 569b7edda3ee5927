# Host-only wiring of the package generator into the tests: the package tests
# link the generator's code and read the files the build generated; the
# release check runs the real tool over the generated package.
if(TARGET test_package)
  target_link_libraries(test_package PRIVATE fwu_pkggen)
  target_compile_definitions(test_package PRIVATE
    FWU_FIRMWARE_IMAGE_FILE="${FWU_FIRMWARE_IMAGE_FILE}"
    FWU_PACKAGE_SOURCE_FILE="${FWU_PACKAGE_SOURCE_FILE}")
endif()
if(TARGET test_update)
  target_compile_definitions(test_update PRIVATE
    FWU_FIRMWARE_IMAGE_FILE="${FWU_FIRMWARE_IMAGE_FILE}")
endif()

add_test(NAME pkggen_check_carried_package
         COMMAND pkggen --check "${FWU_PACKAGE_SOURCE_FILE}" --firmware "${FWU_FIRMWARE_IMAGE_FILE}")
