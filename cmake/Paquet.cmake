# The Debian package of Miravel, made by CPack (scripts/paquet): the two programs, what installs
# them on a desktop (resources/), the bash completion, and the documents Debian asks of every
# package. Its dependencies on libraries are computed by dpkg-shlibdeps from the programs.
set(MIRAVEL_MAINTENEUR "Orvane <miravel@orvane.fr>" CACHE STRING
    "Responsable du paquet Debian : « Nom <adresse> »")

set(doc_paquet ${CMAKE_INSTALL_DATADIR}/doc/miravel)
install(FILES resources/paquet/copyright DESTINATION ${doc_paquet})
# Debian wants the changelog compressed, without a name or a date in the gzip header.
configure_file(resources/paquet/changelog.in ${CMAKE_BINARY_DIR}/paquet/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/paquet/changelog.gz
  COMMAND ${MIRAVEL_GZIP} -9nkf changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/paquet
  DEPENDS ${CMAKE_BINARY_DIR}/paquet/changelog
  COMMENT "Journal des versions du paquet")
add_custom_target(miravel-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/paquet/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/paquet/changelog.gz DESTINATION ${doc_paquet})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravel)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIRAVEL_MAINTENEUR})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MIRAVEL_SITE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "saisie et statistiques d'une petite enquête de population")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Miravel sert à mener une petite enquête de population : chaque enquête est un
fichier du dossier de travail, où une fiche décrit une personne par quatorze
questions intégrées et les questions oui/non que l'on ajoute. On saisit et on
parcourt les fiches, on compte celles qui répondent à des critères, on imprime
des formulaires vierges et des feuilles de statistiques, et on sauvegarde.

Le paquet contient aussi miravel-outil, l'outil en ligne de commande qui crée,
vérifie, exporte et sauvegarde les enquêtes.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Needed at run time, though no library links them: Qt's own menus and buttons in French, and
# the fonts the screens name (Arial and Comic Sans MS, replaced by these).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2, fonts-comic-neue")
set(CPACK_STRIP_FILES ON)
# The control files and every folder get the permissions Debian expects, whatever the umask of
# whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
