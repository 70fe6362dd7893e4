# Where things are installed, and the Windows builds whose programs an install
# carries:
#   bin/                          sfxpack of this build (a Windows build adds
#                                 sfxbuild.exe)
#   share/corvanta-sfx/win64/     sfxstub.exe, wizstart.exe, sfxbuild.exe and
#   share/corvanta-sfx/win32/     sfxpack.exe of x86_64 and of i686
#   share/doc/corvanta-sfx/       README.md, the licences of the code linked in,
#                                 copyright (Linux builds: Debian's summary)
#   share/man/man1/sfxpack.1      (Linux builds)
#   README.txt                    (Windows builds: the Windows zip's own README)
# sfxpack finds its stubs by the path from its own folder to the programs'
# folder, so an installed tree works under any prefix.
include(GNUInstallDirs)
set(SFX_PROGRAMS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
set(SFX_WINDOWS_ARCHS win64 win32)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SFX_ARCH win64)
  else()
    set(SFX_ARCH win32)
  endif()
endif()

# The build folder of each Windows architecture: this one for its own, where
# scripts/build.sh puts the others. An empty one leaves that architecture's
# programs out of the install.
foreach(arch IN LISTS SFX_WINDOWS_ARCHS)
  string(TOUPPER ${arch} ARCH)
  if(arch STREQUAL "${SFX_ARCH}")
    set(default ${CMAKE_BINARY_DIR})
  else()
    set(default ${PROJECT_SOURCE_DIR}/build/${arch})
  endif()
  set(SFX_${ARCH}_BUILD ${default} CACHE PATH "The ${arch} build whose programs are installed")
endforeach()

# The Windows programs of `arch` in its build folder (empty when left out).
function(sfx_windows_programs_of arch out)
  string(TOUPPER ${arch} ARCH)
  set(dir "${SFX_${ARCH}_BUILD}")
  if(dir)
    set(${out} ${dir}/stub/sfxstub.exe ${dir}/launcher/wizstart.exe ${dir}/builder/sfxbuild.exe
        ${dir}/tools/sfxpack/sfxpack.exe PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
