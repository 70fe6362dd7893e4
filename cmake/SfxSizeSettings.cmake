# Release settings for the Windows builds. Every package carries a copy of the
# stub, so the code is optimised for size, and its objects also carry
# link-time-optimisation code for the programs' links (sfx_windows_program);
# the tests link the same libraries' ordinary code. Each function and datum
# gets its own section so that the linker can drop the unused ones, and the
# symbol table is left out.
foreach(lang C CXX)
  string(REGEX REPLACE "-O[0-9s]" "-Os" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()
# The code is built without exceptions: nothing in the programs catches one
# (common/lean_runtime.cpp ends the program where the library would throw), so
# neither the exception runtime nor its unwinder and thread layer is linked.
# Nor with type information: nothing asks for it (no dynamic_cast or typeid),
# and each polymorphic class's would pull in the library's class-hierarchy
# walkers (10 KB of the stub).
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>")
# On i686 nothing reads the unwind tables then (x86_64 Windows needs its own
# for every function, and keeps them).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fno-asynchronous-unwind-tables>")
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>"
                    "$<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:C,CXX>>:-flto;-ffat-lto-objects>")
# Links use the ordinary code (the tests, the tools); sfx_windows_program
# takes the -fno-lto out again for the programs.
set(SFX_NO_LTO_LINK "$<$<CONFIG:Release>:-fno-lto>")
add_link_options(-Wl,--gc-sections "$<$<CONFIG:Release>:-s>" "${SFX_NO_LTO_LINK}")
# Archives need the compiler's wrappers to index link-time-optimisation code.
set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
