# The installed suite, from `cmake --install BUILD --prefix P`:
#   P/bin/NAME                        a launcher per program (tools/launcher.in)
#   P/bin/replay                      the headless replay tool
#   P/libexec/fractal-suite/          the window programs and the replay tool
#   P/share/fractal-suite/            the shipped data (data/), its seeding list and seed.sh
#   P/share/applications/NAME.desktop a menu entry per program
#   P/share/icons/hicolor/96x96/apps/NAME.png, drawn by the program itself
#   P/share/man/man1/NAME.1, replay.1
# A program's icon is its own picture after the keys icon_keys_NAME (the
# picture of its start when none are set), the man page's NAME line is its
# menu entry's comment and its launcher's one-line summary.
include(GNUInstallDirs)
set(SUITE_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/fractal-suite)
set(SUITE_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/fractal-suite)
set(SUITE_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/96x96/apps)

# A menu entry's GenericName, what the program is (the menu shows it beside
# the program's name); its Comment is the man page's NAME line.
set(generic_name_selvar "Mandelbrot Set Explorer")
set(generic_name_quorin "Julia Set Explorer")
set(generic_name_tamblet "IFS Attractor Gallery")
set(generic_name_drovane "IFS Workshop")
set(generic_name_plinsk "Fractal Curve Workshop")

set(icon_keys_selvar " m{enter}{enter}x")
set(icon_keys_quorin " bg7{enter}ynt2{enter}100{enter}y")
set(icon_keys_tamblet " 3{enter}i2{enter} yyyyy")
set(icon_keys_drovane " s{enter}a10{enter}0{enter} yy")
set(icon_keys_plinsk " g{enter}{enter}nyy")

set(icon_files "")
foreach(name ${SUITE_PROGRAMS})
  set(icon ${CMAKE_BINARY_DIR}/icons/${name}.png)
  set(icon_work ${CMAKE_BINARY_DIR}/icons/${name}.work)
  # The keys run out at the picture (status 2), which --icon counts as done.
  # (The emulator is node in the web build, nothing in a native one.)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_work}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${SUITE_DATA_DIR} ${icon_work}
    COMMAND ${CMAKE_COMMAND} -E chdir ${icon_work} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:replay> ${name}
            "${icon_keys_${name}}" --icon ${icon}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_work}
    DEPENDS replay
    COMMENT "Drawing the icon of ${name}"
    VERBATIM)
  list(APPEND icon_files ${icon})
endforeach()
add_custom_target(suite_icons ALL DEPENDS ${icon_files})
add_dependencies(suite_icons shipped_data)

install(TARGETS replay RUNTIME DESTINATION ${SUITE_LIBEXEC_DIR})
# A build without the window programs installs the replay tool and the data:
# there is nothing for a launcher or a menu entry to start.
if(SUITE_WINDOW)
  install(TARGETS ${SUITE_PROGRAMS} RUNTIME DESTINATION ${SUITE_LIBEXEC_DIR})
endif()
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${SUITE_LIBEXEC_DIR}/replay
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/replay\" SYMBOLIC)")
install(DIRECTORY ${SUITE_DATA_DIR}/ DESTINATION ${SUITE_SHARE_DIR}/data)
install(FILES data/seeds tools/seed.sh ${CMAKE_BINARY_DIR}/generated/programs DESTINATION ${SUITE_SHARE_DIR})
install(FILES doc/man/replay.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

foreach(name ${SUITE_PROGRAMS})
  if(NOT SUITE_WINDOW)
    break()
  endif()
  if(NOT DEFINED generic_name_${name})
    message(FATAL_ERROR "tools/install.cmake: no generic_name_${name} for the menu entry of ${name}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/man/${name}.1)
  file(STRINGS doc/man/${name}.1 summary REGEX "^${name} \\\\- ")
  string(REGEX REPLACE "^${name} \\\\- " "" summary "${summary}")
  string(SUBSTRING "${summary}" 0 1 first)
  string(SUBSTRING "${summary}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(PROGRAM ${name})
  set(SUMMARY "${summary}")
  configure_file(tools/launcher.in ${CMAKE_BINARY_DIR}/launchers/${name} @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${name}.png DESTINATION ${SUITE_ICON_DIR})
  install(FILES doc/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Exec and Icon are absolute: the prefix is known only when installing.
  # One main category (Education), so that the entry shows once in a menu.
  install(CODE "file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${name}.desktop\"
\"[Desktop Entry]
Type=Application
Name=${name}
GenericName=${generic_name_${name}}
Comment=${first}${rest}
Exec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}
Icon=\${CMAKE_INSTALL_PREFIX}/${SUITE_ICON_DIR}/${name}.png
Terminal=false
Categories=Education;Math;
\")")
endforeach()
