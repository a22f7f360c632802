# Installs the program as a desktop application and packs it as a .deb whose dependencies are computed;
# the Python module, where it is built, as a second .deb of the same build, python3-markov-chain-tool.
include(GNUInstallDirs)

# Everything installed here is the program's package; python/ names its own component.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

set(MARKOV_APP_ID org.markovtool.Markov)

install(TARGETS markov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS markov-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${MARKOV_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${MARKOV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/markov_${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${MARKOV_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/app/resources/markov_icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${MARKOV_APP_ID}.svg)

# Man pages: the window's written by hand, markov-batch's made from its --help, every command included,
# with a section per command of examples from the include file; compressed, as Debian keeps them.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(MARKOV_MAN_DIR ${CMAKE_BINARY_DIR}/man)
add_custom_command(
  OUTPUT ${MARKOV_MAN_DIR}/markov-batch.1.gz ${MARKOV_MAN_DIR}/markov.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MARKOV_MAN_DIR}
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
          --name=analyse\ a\ series\ as\ a\ nine-state\ Markov\ chain,\ from\ scripts
          --include=${CMAKE_SOURCE_DIR}/packaging/markov-batch.h2m
          --output=${MARKOV_MAN_DIR}/markov-batch.1 $<TARGET_FILE:markov-batch>
  COMMAND ${GZIP} -9nf ${MARKOV_MAN_DIR}/markov-batch.1
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/markov.1 > ${MARKOV_MAN_DIR}/markov.1.gz
  DEPENDS markov-batch ${CMAKE_SOURCE_DIR}/packaging/markov.1 ${CMAKE_SOURCE_DIR}/packaging/markov-batch.h2m
  VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${MARKOV_MAN_DIR}/markov-batch.1.gz ${MARKOV_MAN_DIR}/markov.1.gz)
install(FILES ${MARKOV_MAN_DIR}/markov.1.gz ${MARKOV_MAN_DIR}/markov-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/markov-batch.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME markov-batch)

# What Debian's policy asks of every package beside its files: the copyright in the machine-readable
# format and the changelog, compressed as Debian keeps it, in the package's documentation folder; with
# them the README, which markov(1) names there.
set(MARKOV_PACKAGE_NAME markov-chain-tool)
set(MARKOV_PACKAGE_DOC_DIR ${CMAKE_BINARY_DIR}/package-doc)
add_custom_command(
  OUTPUT ${MARKOV_PACKAGE_DOC_DIR}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MARKOV_PACKAGE_DOC_DIR}
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian > ${MARKOV_PACKAGE_DOC_DIR}/changelog.Debian.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${MARKOV_PACKAGE_DOC_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${MARKOV_PACKAGE_DOC_DIR}/changelog.Debian.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${MARKOV_PACKAGE_NAME})

# The module's package has the same copyright and changelog, in a folder of its own name, as Debian asks.
if(TARGET markov_chain_tool)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${MARKOV_PACKAGE_DOC_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-${MARKOV_PACKAGE_NAME} COMPONENT python)
endif()

set(CPACK_GENERATOR DEB)
# A package per component: the program's, and the module's where it is built.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${MARKOV_PACKAGE_NAME})
if(TARGET markov_chain_tool)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${MARKOV_PACKAGE_NAME})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The interpreter the module was built for, and the arrays it returns; the C++ libraries are computed.
  math(EXPR _next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${_next_minor}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
  # The summary above comes first, then this.
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "The Python 3 module markov_chain_tool gives markov-batch's counting,
description, order and simulation to Python programs, with the command's
figures to the byte. Counts of parts of a series merge in order, for Dask,
Spark or a job array; arrays of float64 are counted in place.")
endif()
set(CPACK_PACKAGE_NAME ${MARKOV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision: the changelog's top entry is this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Model a numeric series as a nine-state Markov chain")
# The extended description, its paragraphs apart by an empty line.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
# The installed programs without their symbols and debugging information, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# Every folder the package makes is rwxr-xr-x, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT "Markov Chain Tool developers <markov-chain-tool@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Dialogs and context menus in the desktop's language; without them they are English.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqscintilla2-qt6-l10n")
include(CPack)
