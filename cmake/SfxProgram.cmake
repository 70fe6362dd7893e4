# A Unicode Windows GUI program, fully static, with the system libraries the
# programs draw on.
function(sfx_windows_program target)
  add_executable(${target} WIN32 ${ARGN})
  target_link_options(${target} PRIVATE -municode -mwindows)
  target_link_libraries(${target} PRIVATE comctl32 gdiplus ole32 oleaut32 uuid shlwapi shell32
                        advapi32 user32 gdi32)
endfunction()
