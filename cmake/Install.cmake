# What `cmake --install` lays out under the prefix, and the two Debian packages CPack makes of it:
# offroad-trails (the game) and offroad-server (the games service, with its unit and settings).
include(GNUInstallDirs)

# The game finds its data beside its binary: <prefix>/games/../share/offroad once installed,
# <build>/share/offroad in the build tree.
set(OFFROAD_DATA_FILES ${CMAKE_SOURCE_DIR}/dist/data/controllers.txt)
file(COPY ${OFFROAD_DATA_FILES} DESTINATION ${CMAKE_BINARY_DIR}/share/offroad)

install(TARGETS offroad RUNTIME DESTINATION games COMPONENT game)
install(FILES ${OFFROAD_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/offroad COMPONENT game)
# The level files and their schema, for a player making a level of their own.
install(DIRECTORY data/levels DESTINATION ${CMAKE_INSTALL_DATADIR}/offroad COMPONENT game)
install(FILES dist/offroad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES dist/offroad.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES dist/com.example.offroad.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES dist/man/offroad.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

install(TARGETS offroad-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES dist/man/offroad-server.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
install(FILES docs/service.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/offroad-server COMPONENT server)
# The unit and its settings are the system's: installed under /usr (a package), they go to
# /lib/systemd and /etc where systemd looks; under any other prefix they stay inside it. Decided when
# installing, since CPack installs under its own prefix.
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(OFFROAD_SYSTEM_ROOT "..")
  else()
    set(OFFROAD_SYSTEM_ROOT ".")
  endif()
]] COMPONENT server)
install(FILES dist/offroad-server.service DESTINATION \${OFFROAD_SYSTEM_ROOT}/lib/systemd/system COMPONENT server)
install(FILES dist/offroad-server.conf DESTINATION \${OFFROAD_SYSTEM_ROOT}/etc/offroad-server COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME offroad)
set(CPACK_PACKAGE_VENDOR "The Off-Road Trails team")
set(CPACK_PACKAGE_CONTACT "The Off-Road Trails team <team@store.example.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME offroad-trails)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_COMPONENT_GAME_DESCRIPTION "3D off-road driving game against the clock
 Pick a vehicle, pick a level, and follow the route of checkpoints over hills and mountains
 against the clock. Keyboard, gamepad, mouse or touch.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME offroad-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "games service of Off-Road Trails
 Sign-in, boards and achievements over HTTP; every score arrives as a replay that the server plays
 again before it ranks it. Runs as a systemd service on SQLite or PostgreSQL.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/dist/deb/conffiles ${CMAKE_SOURCE_DIR}/dist/deb/postinst
    ${CMAKE_SOURCE_DIR}/dist/deb/prerm ${CMAKE_SOURCE_DIR}/dist/deb/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The install, run from where it lands and taken away again (the packages: tools/install-check.sh
# --packages, run by CI).
add_test(NAME InstallForPlayers COMMAND ${CMAKE_SOURCE_DIR}/tools/install-check.sh ${CMAKE_BINARY_DIR})
