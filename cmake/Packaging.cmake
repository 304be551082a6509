# Installation of the programs (the window program, the command-line tool and
# the emulator), the window program's desktop integration, and the Debian
# package CPack builds from that installation (cpack -G DEB).

include(GNUInstallDirs)

# One name for the desktop entry, the AppStream component and the icon.
set(ONDRIK_APP_ID io.github.ondrik.Ondrik)
set(ONDRIK_PACKAGE_MAINTAINER "The Ondrik developers <ondrik@example.org>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_build_dir ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS ondrik ondrik-cli ondrik-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging_dir}/${ONDRIK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${ONDRIK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${packaging_dir}/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${ONDRIK_APP_ID}.png)
endforeach()
install(FILES ${packaging_dir}/icons/ondrik.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ONDRIK_APP_ID}.svg)

# Manual pages and the changelog are installed compressed, without a time
# stamp in the gzip header, so that builds of the same source are identical.
set(compressed_files)
foreach(source man/ondrik.1 man/ondrik-cli.1 man/ondrik-emulator.1 changelog)
  get_filename_component(name ${source} NAME)
  set(output ${packaging_build_dir}/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_build_dir}
    COMMAND gzip -9 -n -c ${packaging_dir}/${source} > ${output}
    DEPENDS ${packaging_dir}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND compressed_files ${output})
endforeach()
add_custom_target(ondrik_packaging_files ALL DEPENDS ${compressed_files})

install(FILES ${packaging_build_dir}/ondrik.1.gz ${packaging_build_dir}/ondrik-cli.1.gz
              ${packaging_build_dir}/ondrik-emulator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/copyright ${packaging_build_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ondrik)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrik)
set(CPACK_PACKAGE_VENDOR "The Ondrik developers")
set(CPACK_PACKAGE_CONTACT "${ONDRIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ISO/IEC 15693 vicinity tag tool for serial RFID readers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ONDRIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/ondrik/ondrik)
# The libraries come from dpkg-shlibdeps; Qt loads its window system plugins
# at run time, which no library scan sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ondrik is a desktop tool for ISO/IEC 15693 vicinity tags read through a
serial HF RFID reader. It opens the reader's port and identifies the reader,
inventories the tag in the field, reads its system information, reads and
writes its blocks, and writes and locks its AFI and DSFID.

ondrik-cli does the same from a shell or a script, with text for people or
JSON lines for scripts, and exit codes that say what went wrong.

The package also holds ondrik-emulator, a reader with tags in its field on a
pseudo-terminal, for using and testing the program without hardware.")
include(CPack)
