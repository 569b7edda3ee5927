# The program's caption and version, each said once: the caption here, the
# version in project() of the top CMakeLists.txt. Both are written at
# configure time into <build>/generated/product/ for every consumer:
#   Product.h           C++ of every layer (namespace fwu, no Windows header)
#                       and the resource compiler, which sees its macros
#   product.sh          the Wine scenarios and the release script
#   qk4410upd.manifest  the application manifest with the version
# The caption goes into C strings, resource scripts, XML and shell quotes
# alike, so it is held to characters that need escaping in none of them.
set(FWU_PRODUCT_CAPTION "Firmware Update Utility")
set(FWU_PRODUCT_VERSION ${PROJECT_VERSION})

if(NOT FWU_PRODUCT_CAPTION MATCHES "^[A-Za-z0-9 .()-]+$")
  message(FATAL_ERROR "the caption '${FWU_PRODUCT_CAPTION}' holds a character that would need escaping")
endif()
# A version resource holds four numbers; the program names three.
if(NOT FWU_PRODUCT_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "the version '${FWU_PRODUCT_VERSION}' is not of the form a.b.c")
endif()
set(FWU_PRODUCT_VERSION_WORDS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

set(FWU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/product/Product.h.in
               ${FWU_GENERATED_DIR}/product/Product.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/product/product.sh.in
               ${FWU_GENERATED_DIR}/product/product.sh @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/ui/res/qk4410upd.manifest.in
               ${FWU_GENERATED_DIR}/product/qk4410upd.manifest @ONLY)
include_directories(${FWU_GENERATED_DIR})
