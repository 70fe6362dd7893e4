# A version resource for a Windows program (cmake/version.rc.in): file and
# product version from project(VERSION), the product name and the program's
# own description. It is a resource script of its own beside the program's.
function(sfx_version_resource target description)
  set(SFX_PROGRAM ${target})
  set(SFX_FILE_DESCRIPTION "${description}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${output} @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
