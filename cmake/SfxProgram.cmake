# A Unicode Windows GUI program, fully static, with its load configuration
# (sfx_load_config below) and the system libraries the programs draw on. Release builds are linked with link-time optimisation
# (the libraries' objects carry it, see SfxSizeSettings.cmake): the PE linker
# keeps every function that has unwind data, so only the compiler can drop
# the unused ones. The link is one partition: GCC 12 fails with an internal
# error when the string members instantiated in lean_runtime.cpp are split
# across partitions, and one partition also lets it drop more.
function(sfx_windows_program target)
  add_executable(${target} WIN32 ${ARGN} ${PROJECT_SOURCE_DIR}/common/lean_runtime.cpp
                 ${PROJECT_SOURCE_DIR}/common/compact_crc32.cpp)
  sfx_load_config(${target})
  get_target_property(link_options ${target} LINK_OPTIONS)
  if(link_options AND SFX_NO_LTO_LINK)
    list(REMOVE_ITEM link_options "${SFX_NO_LTO_LINK}")
    set_target_properties(${target} PROPERTIES LINK_OPTIONS "${link_options}")
  endif()
  target_link_options(${target} PRIVATE -municode -mwindows "$<$<CONFIG:Release>:-flto;-flto-partition=one;-Os>")
  target_link_libraries(${target} PRIVATE comctl32 ole32 oleaut32 uuid shlwapi shell32
                        advapi32 user32 gdi32)
endfunction()

# The load configuration of common/load_config.cpp (System32-only loads for
# the import table's DLLs). The linker keeps the structure only when asked
# for the symbol, and does not point the image's directory at it: a step
# after the link does that from the link map (release programs are stripped).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(sfx_load_config target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol __load_config_used)  # the C name with the i386 underscore
  else()
    set(symbol _load_config_used)
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/load_config.cpp)
  target_link_options(${target} PRIVATE -Wl,-u,${symbol} -Wl,-Map=$<TARGET_FILE:${target}>.map)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/set_load_config.py
            $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.map
    VERBATIM)
endfunction()
