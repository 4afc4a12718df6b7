# The commands a router ships (3gctl, varstore) load like the library:
# with the C library and our two libraries only, no C++ runtime. They are
# written in C++ without exceptions, RTTI, the standard containers or the
# heap-using parts of the standard library, and linked by the C driver
# without the C++ libraries CMake would add for C++ objects, so a use of
# libstdc++ fails the link. Called from the command's directory (the
# implicit-libraries setting is per directory).
macro(lib3g_router_command target)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
  target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
      -ffunction-sections -fdata-sections)
  # Small like the library: optimised for size, without the unwind tables
  # nothing uses (the sanitizer builds keep them for their stack traces).
  if(LIB3G_SIZE_OPT AND NOT LIB3G_SANITIZE AND NOT LIB3G_FUZZ
     AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -Os
        -fno-asynchronous-unwind-tables -fno-unwind-tables)
  endif()
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
endmacro()
