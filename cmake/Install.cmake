# Installation in the Debian layout (GNUInstallDirs), the files a desktop
# needs to list the program, the man pages, --version and the Debian package.
# Included at the end of the top-level CMakeLists.txt: targets are referenced
# by name, so their definitions stay where they are.

set(TARNO_HOMEPAGE "https://tarno.example.org" CACHE STRING
  "Project web site, written into the AppStream file and the package")

include(GNUInstallDirs)
# The documentation folder is named after the package, not after project().
# Qt's packages have already included GNUInstallDirs, so its default is in
# the cache; a folder the user chose is kept.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tarno" CACHE PATH "Documentation (DATAROOTDIR/doc/tarno)" FORCE)
  # The cache entry does not replace the plain variable GNUInstallDirs set.
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tarno")
endif()

set(TARNO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TARNO_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)

# --version: the one version is project()'s.
configure_file(${TARNO_PACKAGING_DIR}/version.h.in ${TARNO_GENERATED_DIR}/include/tarno_version.h @ONLY)
add_library(tarnoversion INTERFACE)
target_include_directories(tarnoversion INTERFACE ${TARNO_GENERATED_DIR}/include)
target_link_libraries(tarno-cli PRIVATE tarnoversion)
if(TARGET tarno)
  # The About box too.
  target_link_libraries(tarno PRIVATE tarnoversion)
  target_link_libraries(tarnoui PRIVATE tarnoversion)
  if(TARGET tarno-ui-tests)
    target_link_libraries(tarno-ui-tests PRIVATE tarnoversion)
  endif()
endif()

# Man pages and the changelog are installed gzip'd, as Debian wants them;
# -n keeps the name and time out, so a rebuild gives the same bytes.
find_program(TARNO_GZIP gzip REQUIRED)
configure_file(${TARNO_PACKAGING_DIR}/changelog.in ${TARNO_GENERATED_DIR}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/man/tarno-cli.1.in ${TARNO_GENERATED_DIR}/man/tarno-cli.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/man/tarno.1.in ${TARNO_GENERATED_DIR}/man/tarno.1 @ONLY)
set(TARNO_GZIPPED)
foreach(src IN ITEMS ${TARNO_GENERATED_DIR}/man/tarno-cli.1 ${TARNO_GENERATED_DIR}/man/tarno.1
                     ${TARNO_GENERATED_DIR}/changelog)
  get_filename_component(name ${src} NAME)
  set(out ${TARNO_GENERATED_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNO_GENERATED_DIR}/gz
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${TARNO_GZIP} ${src} ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND TARNO_GZIPPED ${out})
endforeach()
add_custom_target(tarno-docs ALL DEPENDS ${TARNO_GZIPPED})

install(TARGETS tarno-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TARNO_GENERATED_DIR}/gz/tarno-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The scenarios, the experiments, the lessons (whose index, texts and files
# the desktop program reads at run time, the lessons' experiments naming the
# scenarios above them) and the cluster script. Data the program reads
# belongs in the data folder: the documentation folder may be left out of an
# installation. The man pages name doc/tarno/examples, a link to it.
set(TARNO_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/tarno/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${TARNO_EXAMPLES_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES_MATCHING PATTERN "*.json" PATTERN "*.md"
  # Outside the documentation folder a script is run as one.
  PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Relative, so that it holds in a staging folder and wherever the tree moves.
file(RELATIVE_PATH TARNO_EXAMPLES_LINK ${CMAKE_INSTALL_FULL_DOCDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tarno/examples)
file(MAKE_DIRECTORY ${TARNO_GENERATED_DIR}/doc)
file(CREATE_LINK ${TARNO_EXAMPLES_LINK} ${TARNO_GENERATED_DIR}/doc/examples SYMBOLIC)
install(FILES ${TARNO_PACKAGING_DIR}/copyright ${TARNO_GENERATED_DIR}/gz/changelog.gz
              ${TARNO_GENERATED_DIR}/doc/examples
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET tarno)
  install(TARGETS tarno RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TARNO_GENERATED_DIR}/gz/tarno.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TARNO_PACKAGING_DIR}/tarno.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${TARNO_PACKAGING_DIR}/org.example.tarno.metainfo.xml.in ${TARNO_GENERATED_DIR}/org.example.tarno.metainfo.xml @ONLY)
  install(FILES ${TARNO_GENERATED_DIR}/org.example.tarno.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The theme icons are the picture the program draws for its windows,
  # rendered by the program's own drawing code, so there is one drawing.
  add_executable(tarno-icons ${TARNO_PACKAGING_DIR}/icongen.cpp)
  target_link_libraries(tarno-icons PRIVATE tarnoui)
  set(TARNO_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(TARNO_ICONS)
  foreach(size IN LISTS TARNO_ICON_SIZES)
    list(APPEND TARNO_ICONS ${TARNO_GENERATED_DIR}/icons/${size}x${size}/apps/tarno.png)
  endforeach()
  add_custom_command(OUTPUT ${TARNO_ICONS}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:tarno-icons> ${TARNO_GENERATED_DIR}/icons ${TARNO_ICON_SIZES}
    DEPENDS tarno-icons VERBATIM)
  add_custom_target(tarno-icon-files ALL DEPENDS ${TARNO_ICONS})
  install(DIRECTORY ${TARNO_GENERATED_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The staged installation, checked as a desktop and Debian would see it.
if(TARNO_BUILD_TESTS)
  add_test(NAME install-tree
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
            ${PROJECT_BINARY_DIR}/install-test $<BOOL:${TARNO_BUILD_UI}>)
  set_tests_properties(install-tree PROPERTIES TIMEOUT 120)
  add_test(NAME man-page-options
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_man_options.sh $<TARGET_FILE:tarno-cli>
            ${PROJECT_SOURCE_DIR}/doc/man/tarno-cli.1.in)
  # The package is built from a Release tree only: a sanitizer build links
  # the sanitizer runtimes, which no one would ship.
  if(NOT TARNO_SANITIZE AND NOT TARNO_FUZZ)
    add_test(NAME debian-package
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_package.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
              ${PROJECT_BINARY_DIR}/package-test $<BOOL:${TARNO_BUILD_UI}>)
    set_tests_properties(debian-package PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
endif()

# cpack -G DEB: dependencies worked out from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarno)
set(CPACK_PACKAGE_VENDOR "The Tarno developers")
set(CPACK_PACKAGE_CONTACT "The Tarno developers <tarno@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of medium-access protocols on a shared channel")
# Lines of the extended description, wrapped for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tarno simulates how TDMA, FDMA, ALOHA, FHOP and VCFHOP share one 2048-kbps"
  "channel among many packet sources: Poisson, optionally slotted, with an"
  "alpha retry policy, optionally asking for channel reservations. The desktop"
  "program shows a run live: a per-source packet timeline, a time-by-bandwidth"
  "plot of the channel and running statistics."
  "."
  "tarno-cli runs the same core without windows, for scripted, reproducible"
  "experiments, including a throughput-versus-load sweep.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TARNO_HOMEPAGE})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
