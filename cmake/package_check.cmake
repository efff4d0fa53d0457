# Read by cpack before it installs anything (CPACK_PROJECT_CONFIG_FILE). A
# Debian package installs under /usr, where its copyright file, changelog and
# lintian override are looked for: a build for another prefix is refused.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
          "pellorin: a Debian package installs under /usr, and this build is configured for "
          "${CPACK_PACKAGING_INSTALL_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=/usr, "
          "or make the package with scripts/package")
endif()
