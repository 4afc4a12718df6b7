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

# The run path of a shipped program or library, given the directories of
# the build tree's own libraries it loads. CMake's build run path ends in
# an empty entry, room it leaves for rewriting the path at install, and the
# loader takes an empty entry for the current directory: 55 failed lookups
# at each start of 3gctl. So the build tree's file gets exactly these
# directories, and the installed copy its INSTALL_RPATH (none when unset),
# rewritten in place by the install.
function(lib3g_run_path target)
  get_target_property(installed ${target} INSTALL_RPATH)
  if(NOT installed)
    set(installed "")
  endif()
  string(REPLACE ";" ":" installed "${installed}")
  string(REPLACE ";" ":" built "${ARGN}")
  set_target_properties(${target} PROPERTIES
      BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${ARGN}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(destination ${CMAKE_INSTALL_BINDIR})
  else()
    set(destination ${CMAKE_INSTALL_LIBDIR})
  endif()
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>")
  if(installed STREQUAL "")
    install(CODE "file(RPATH_REMOVE FILE \"${file}\")")
  else()
    string(REPLACE "$" "\\$" installed "${installed}")
    install(CODE "file(RPATH_CHANGE FILE \"${file}\" OLD_RPATH \"${built}\" NEW_RPATH \"${installed}\")")
  endif()
endfunction()
