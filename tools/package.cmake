# The carried firmware package, generated at build time by tools/pkggen.
#
# Host build: builds the generator as <build>/tools/pkggen, makes the
# placeholder firmware image with it and writes the package source.
# Cross (Windows) build: a generator built for Windows cannot run here, so the
# cache variable FWU_PKGGEN must name the pkggen of a host build, e.g.
#   -DFWU_PKGGEN=/work/main/build/host/tools/pkggen
# It is run with the same arguments, so both builds carry the same bytes.
#
# FWU_FIRMWARE_IMAGE: the firmware image to carry, exactly 196,608 (30000h)
# bytes in the order the drive receives them. Empty (the default): the
# generated placeholder. Replacing the firmware is this one setting and a
# rebuild; the identity in firmware/CarriedIdentity.h must then be the one the
# new firmware reports.
#
# Sets FWU_PACKAGE_SOURCES (the generated source, compiled into fwu_update)
# and FWU_FIRMWARE_IMAGE_FILE (the image actually carried, for the tests).

set(FWU_FIRMWARE_IMAGE "" CACHE FILEPATH
    "Firmware image to carry (196608 bytes, as the drive receives it); empty: the placeholder")
set(FWU_PKGGEN "" CACHE FILEPATH "Host-built pkggen, required by a cross build")

# The one entry this build carries, from its one home, the header that the
# generator's release check compiles.
set(fwu_identity_header "${CMAKE_SOURCE_DIR}/firmware/CarriedIdentity.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fwu_identity_header}")
file(READ "${fwu_identity_header}" fwu_identity)
function(fwu_identity_value name pattern out)
  if(NOT fwu_identity MATCHES "${name}(\\[\\])? = ${pattern};")
    message(FATAL_ERROR "firmware/CarriedIdentity.h: no readable ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
fwu_identity_value(kCarriedTag "\"([^\"]*)\"" FWU_PACKAGE_TAG)
fwu_identity_value(kCarriedVersion "\"([^\"]*)\"" FWU_PACKAGE_VERSION)
fwu_identity_value(kCarriedLevel "(0x[0-9A-Fa-f]+|-?[0-9]+)" FWU_PACKAGE_LEVEL)
fwu_identity_value(kCarriedBlockCount "([0-9]+)" FWU_PACKAGE_BLOCKS)

set(FWU_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${FWU_GENERATED_DIR}")

if(CMAKE_CROSSCOMPILING)
  if(NOT FWU_PKGGEN OR NOT EXISTS "${FWU_PKGGEN}")
    message(FATAL_ERROR
      "A cross build runs the host-built package generator: configure with "
      "-DFWU_PKGGEN=<host build>/tools/pkggen (build the host configuration first). "
      "Now: '${FWU_PKGGEN}'")
  endif()
  set(fwu_pkggen_command "${FWU_PKGGEN}")
  set(fwu_pkggen_depends "${FWU_PKGGEN}")
else()
  # Pkggen.cpp as an object library, so that the package tests link the very
  # code the tool runs. The tool compiles the package operations itself (the
  # order table is a header): fwu_update needs the tool's output and cannot be
  # its input.
  add_library(fwu_pkggen OBJECT tools/pkggen/Pkggen.cpp)
  add_executable(pkggen tools/pkggen/main.cpp $<TARGET_OBJECTS:fwu_pkggen>
                 update/FirmwarePackage.cpp)
  set_target_properties(pkggen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
  set(fwu_pkggen_command pkggen)
  set(fwu_pkggen_depends pkggen)
endif()

if(FWU_FIRMWARE_IMAGE)
  get_filename_component(FWU_FIRMWARE_IMAGE_FILE "${FWU_FIRMWARE_IMAGE}" ABSOLUTE
                         BASE_DIR "${CMAKE_SOURCE_DIR}")
  if(NOT EXISTS "${FWU_FIRMWARE_IMAGE_FILE}")
    message(FATAL_ERROR "FWU_FIRMWARE_IMAGE: ${FWU_FIRMWARE_IMAGE_FILE} does not exist")
  endif()
else()
  set(FWU_FIRMWARE_IMAGE_FILE "${FWU_GENERATED_DIR}/placeholder-firmware.bin")
  add_custom_command(
    OUTPUT "${FWU_FIRMWARE_IMAGE_FILE}"
    COMMAND ${fwu_pkggen_command} --placeholder "${FWU_FIRMWARE_IMAGE_FILE}"
            ${FWU_PACKAGE_VERSION} ${FWU_PACKAGE_TAG} ${FWU_PACKAGE_LEVEL}
    DEPENDS ${fwu_pkggen_depends}
    COMMENT "Making the placeholder firmware image"
    VERBATIM)
endif()

set(FWU_PACKAGE_SOURCE_FILE "${FWU_GENERATED_DIR}/CarriedPackageData.cpp")
add_custom_command(
  OUTPUT "${FWU_PACKAGE_SOURCE_FILE}"
  COMMAND ${fwu_pkggen_command} --out "${FWU_PACKAGE_SOURCE_FILE}"
          --entry "${FWU_FIRMWARE_IMAGE_FILE}" ${FWU_PACKAGE_TAG} ${FWU_PACKAGE_VERSION}
                  ${FWU_PACKAGE_LEVEL} ${FWU_PACKAGE_BLOCKS}
  DEPENDS ${fwu_pkggen_depends} "${FWU_FIRMWARE_IMAGE_FILE}"
  COMMENT "Generating the carried firmware package"
  VERBATIM)
set(FWU_PACKAGE_SOURCES "${FWU_PACKAGE_SOURCE_FILE}")
