# The firmware tools (get_3g_status, 3g-action, send_ATcmd): clients of the
# library as the firmware is. Each links the shared library and the store
# and sees only lib_3g.h, varstore.h, lib_3g_tooling.h and the tools' own
# fw_tool.h. Built as the library is: no exceptions, no RTTI, linked by the
# C driver so that a use of the C++ runtime fails the link.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
set(LIB3G_FW_TOOL_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
set(LIB3G_FW_SHARED ${CMAKE_CURRENT_LIST_DIR})

# A tool's work apart from its process, for the tests to drive.
function(lib3g_fw_tool_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${LIB3G_FW_TOOL_FLAGS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                             ${LIB3G_FW_SHARED} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC fw_common)
endfunction()

# The program NAME from the sources, with its manual page man/NAME.8. The
# caller links it: its own static part first, then fw_common (the string_view
# bounds hook), lib_3g and varstore.
function(lib3g_fw_tool name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${LIB3G_FW_TOOL_FLAGS})
  target_include_directories(${name} PRIVATE ${LIB3G_FW_SHARED}
                             ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(${name} PROPERTIES
      LINKER_LANGUAGE C
      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  # An RPATH, not a RUNPATH: it also finds what lib_3g.so itself needs
  # (the store library) under the install prefix.
  target_link_options(${name} PRIVATE -Wl,--gc-sections
                      -Wl,--disable-new-dtags)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  lib3g_run_path(${name} ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/platform/varstore)
endfunction()
