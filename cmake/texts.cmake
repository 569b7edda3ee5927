# The text tables (*.texts, UTF-8) of the layers the Windows program is made
# of, converted to code page 932 by tools/cp932-texts.sh as the resource
# scripts are: <build>/generated/cp932/<folder>/<name>.texts, which the
# Windows side includes (platform/Text.h). The console program includes the
# tables themselves. fwu_use_cp932_texts(TARGET...) makes a target wait for
# the conversion; the layer libraries do, and so does each test program.
file(GLOB FWU_TEXT_TABLES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     ${CMAKE_SOURCE_DIR}/drive/*.texts ${CMAKE_SOURCE_DIR}/update/*.texts
     ${CMAKE_SOURCE_DIR}/app/*.texts ${CMAKE_SOURCE_DIR}/ui/presenter/*.texts
     ${CMAKE_SOURCE_DIR}/tests/texts/*.texts)
set(FWU_CP932_TEXTS "")
foreach(table ${FWU_TEXT_TABLES})
  set(converted ${FWU_GENERATED_DIR}/cp932/${table})
  add_custom_command(
    OUTPUT ${converted}
    COMMAND sh ${CMAKE_SOURCE_DIR}/tools/cp932-texts.sh ${CMAKE_SOURCE_DIR}/${table} ${converted}
    DEPENDS ${CMAKE_SOURCE_DIR}/${table} ${CMAKE_SOURCE_DIR}/tools/cp932-texts.sh
    COMMENT "Converting ${table} to code page 932"
    VERBATIM)
  list(APPEND FWU_CP932_TEXTS ${converted})
endforeach()
add_custom_target(fwu_cp932_texts DEPENDS ${FWU_CP932_TEXTS})
function(fwu_use_cp932_texts)
  foreach(target ${ARGN})
    add_dependencies(${target} fwu_cp932_texts)
  endforeach()
endfunction()
