# ICU and cpp-httplib as scripts/test-windows builds them with mingw-w64.

# ICU's static libraries are libsicu*.a (FindICU expects the "s" only from
# MSVC); its headers must know they are linked statically, and the data
# library comes along.
find_library(ICU_UC_LIBRARY_RELEASE NAMES sicuuc icuuc)
find_library(ICU_I18N_LIBRARY_RELEASE NAMES sicuin icuin)
find_library(ICU_DATA_LIBRARY_RELEASE NAMES sicudt icudt)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data advapi32)
set_property(TARGET ICU::i18n APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)

# The whole single header, with its Windows libraries.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(orlio_httplib INTERFACE)
target_include_directories(orlio_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(orlio_httplib INTERFACE ws2_32 crypt32)
