# What runs on the router (the library, the store's command, 3gctl and the
# firmware programs) is compiled with one list of flags: C++ without
# exceptions, RTTI or guarded statics, every function and object in a
# section of its own for the linker's --gc-sections. A router's flash is
# small: the size builds optimise for size and drop the unwind tables
# nothing uses (the sanitizer and debug builds keep them for their stack
# traces). LIB3G_ROUTER_SIZE_FLAGS are the size flags alone, for the
# library's optimising link.
set(LIB3G_ROUTER_SIZE_FLAGS)
if(LIB3G_SIZE_OPT AND NOT LIB3G_SANITIZE AND NOT LIB3G_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(LIB3G_ROUTER_SIZE_FLAGS -Os -fno-asynchronous-unwind-tables
      -fno-unwind-tables)
endif()
set(LIB3G_ROUTER_FLAGS
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
    -ffunction-sections -fdata-sections ${LIB3G_ROUTER_SIZE_FLAGS})

# The commands a router ships (3gctl, varstore) load like the library:
# with the C library and our two libraries only, no C++ runtime. They are
# written in C++ without exceptions, RTTI, the standard containers or the
# heap-using parts of the standard library, and linked by the C driver
# without the C++ libraries CMake would add for C++ objects, so a use of
# libstdc++ fails the link. Called from the command's directory (the
# implicit-libraries setting is per directory).
macro(lib3g_router_command target)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
  target_compile_options(${target} PRIVATE ${LIB3G_ROUTER_FLAGS})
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
