# The copies of a program's string tables under the tags of more regions
# (English, Chinese; scripts/string_table_copies.py says why), generated from
# its strings.rc and compiled into the program beside its resource script.
# The linked program then stores each copied table's bytes once
# (scripts/share_resource_data.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(sfx_string_table_copies target strings_rc)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_string_copies.rc)
  add_custom_command(OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/string_table_copies.py ${strings_rc} ${output}
    DEPENDS ${strings_rc} ${PROJECT_SOURCE_DIR}/scripts/string_table_copies.py
            ${PROJECT_SOURCE_DIR}/scripts/check_string_tables.py
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/share_resource_data.py $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
