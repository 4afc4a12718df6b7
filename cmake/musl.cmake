# Builds the library and the store against Debian's musl (musl-tools), as a
# router with musl links them. C goes through musl-gcc. The library's C++
# is compiled by g++ against musl's C headers and only the header-only parts
# of the C++ library; the shared library is linked by the C driver, so it
# gets musl's C library and nothing else. Only lib_3g and varstore are meant
# to be built here: the tools and tests need the full C++ library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE l3g_gxx_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -dumpmachine OUTPUT_VARIABLE l3g_gxx_machine
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -print-file-name=include
                OUTPUT_VARIABLE l3g_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-linux-gnu$" "-linux-musl" l3g_musl_machine
       "${l3g_gxx_machine}")
# The search order g++ uses, with musl's headers in place of glibc's.
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -isystem /usr/include/c++/${l3g_gxx_version} \
-isystem /usr/include/${l3g_gxx_machine}/c++/${l3g_gxx_version} \
-isystem /usr/include/c++/${l3g_gxx_version}/backward \
-isystem /usr/include/${l3g_musl_machine} -isystem ${l3g_gcc_include} \
-include ${CMAKE_CURRENT_LIST_DIR}/musl-cxx.h")
