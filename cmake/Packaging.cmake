# The Debian package: cpack -G DEB in a build tree configured for /usr
# (scripts/package does it all and runs lintian on the result). It holds what
# the install rules install: the window and the command line for the live
# service, their man pages, the desktop entry, the icons and the AppStream
# metainfo; the demo deployments, the stand-in service and the test tools
# have no install rules and stay out.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlio-album-downloader)
set(CPACK_PACKAGE_VENDOR Orlio)
set(CPACK_PACKAGE_CONTACT "Orlio <maker@orlio.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://maker.orlio.example/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch downloader for NetEase 163 photo albums")
set(CPACK_PACKAGE_DESCRIPTION [=[
A desktop tool for people who keep photo albums on the NetEase 163
photo-album service and want them on their own disk. The user signs in
inside the browser embedded in the window, lists an account's albums
(optionally with their covers), ticks the ones wanted and downloads them:
every photo lands as a JPEG in a folder per account and per album, with a
progress bar, an operation log, and pause and continue.

The command line program orlio does the same job for scripts and cron
jobs, into the same folders with the same file names, so that the window
and the command line can take turns on one save location.
]=])

# The package is laid out where the build was configured to install, so the
# window knows it is an installed copy (app/CMakeLists.txt compiles that
# folder in); scripts/package configures /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps. What the window needs beyond its
# links: a CJK font it draws its labels with (app/program.cpp prefers
# WenQuanYi Micro Hei, then Noto Sans CJK SC, then Droid Sans Fallback), the
# X11/Wayland platform plugins that libqt6gui6 only recommends, and Qt's own
# Chinese texts for its dialogs. The browser engine's data and its zh-CN
# locale come with libqt6webenginecore6's own dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-noto-cjk | fonts-droid-fallback, qt6-qpa-plugins, qt6-translations-l10n")
# Opening the save folder and the maker's page goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# The binaries go in stripped; their debug information goes to
# orlio-album-downloader-dbgsym under /usr/lib/debug/.build-id, as Debian's
# own -dbgsym packages have it. CPACK_STRIP_FILES stays off: it would strip
# before CPack can split the debug information off.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

# Debian's copyright and changelog.Debian.gz in /usr/share/doc/<package> and
# lintian's overrides, for the package only: a component that a plain cmake --install leaves out and
# CPack installs besides everything else.
set(_debian ${PROJECT_SOURCE_DIR}/cmake/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_debian}/changelog)
# gzip -9n, as Debian wants it: no name and no time in the header.
execute_process(COMMAND gzip -9n -c ${_debian}/changelog OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${_debian}/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${_debian}/lintian-overrides RENAME ${CPACK_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
# The newest changelog entry must name the version being packaged.
set(_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(STRINGS ${_debian}/changelog _newest LIMIT_COUNT 1)
if(NOT _newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${_version}\\) ")
  install(CODE "message(FATAL_ERROR \"cmake/debian/changelog begins with '${_newest}', not with version ${_version}\")"
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ALL /
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianComment.cmake)
# CPack 3.25 writes the -dbgsym package's md5sums with the paths of its
# staging folder; this puts that package right (cmake/DebianDbgsym.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianDbgsym.cmake)

include(CPack)
