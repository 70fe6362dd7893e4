# What `cmake --install` puts where: see SfxLayout.cmake.
install(TARGETS sfxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  install(TARGETS sfxbuild RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(arch IN LISTS SFX_WINDOWS_ARCHS)
  sfx_windows_programs_of(${arch} programs)
  if(programs)
    # Data for sfxpack on Linux, programs only on Windows: not marked executable.
    install(FILES ${programs} DESTINATION ${SFX_PROGRAMS_INSTALL_DIR}/${arch})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/licenses/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses)
if(WIN32)
  # The Windows zip opens with a README of its own, in Windows line ends.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows_readme.txt.in
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  # Where Debian keeps a package's copyright and licences.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
