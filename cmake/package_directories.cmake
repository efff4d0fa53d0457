# Run by cpack once the files are installed in its staging directory, before
# it packs them (CPACK_PRE_BUILD_SCRIPTS). Every directory there was made
# under the packer's umask, even with install's directory permissions (mkdir
# applies the umask to them): a private one would make the package's
# directories unreachable to anyone but root. Debian wants 0755.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(directories)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    list(APPEND directories "${entry}")
  endif()
endforeach()
if(directories)
  file(CHMOD ${directories} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
