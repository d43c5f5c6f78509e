# make install and the Debian package: the program and both libraries in a private folder
# (lib/kvrend, found through an $ORIGIN RUNPATH), /usr/bin/kvrend and CUPS's filter as links to
# it, the generated PPDs, the README, the examples and the cupsd.conf snippet. CUPS runs only
# filters owned by root and not writable by group or others: every file gets 0755 or 0644.
include(GNUInstallDirs)

set(KVREND_CUPS_SERVERBIN /usr/lib/cups CACHE PATH "CUPS's ServerBin (filters in its filter/)")
set(kvrend_private ${CMAKE_INSTALL_LIBDIR}/kvrend)
set(kvrend_ppd_dir ${CMAKE_INSTALL_DATADIR}/ppd/kvrend)
set(kvrend_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kvrend)
set(program_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(data_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set_target_properties(kvrend kvrend01 kvplatform PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS kvrend RUNTIME DESTINATION ${kvrend_private} PERMISSIONS ${program_mode})
install(TARGETS kvrend01 kvplatform LIBRARY DESTINATION ${kvrend_private}
        PERMISSIONS ${data_mode} NAMELINK_SKIP)

# The PPD of each example queue, made by the built program.
set(kvrend_ppds)
foreach(queue default)
  set(ppd ${CMAKE_BINARY_DIR}/ppd/kvrend-${queue}.ppd)
  add_custom_command(OUTPUT ${ppd}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ppd
    COMMAND $<TARGET_FILE:kvrend> ppd --machine ${CMAKE_SOURCE_DIR}/examples/queue-${queue}.json
            -o ${ppd}
    DEPENDS kvrend ${CMAKE_SOURCE_DIR}/examples/queue-${queue}.json
    VERBATIM)
  list(APPEND kvrend_ppds ${ppd})
endforeach()
add_custom_target(kvrend_ppds ALL DEPENDS ${kvrend_ppds})
install(FILES ${kvrend_ppds} DESTINATION ${kvrend_ppd_dir} PERMISSIONS ${data_mode})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/kvrend.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        PERMISSIONS ${data_mode})
file(GLOB kvrend_examples ${CMAKE_SOURCE_DIR}/examples/*.json)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/cupsd-kvrend.conf
        DESTINATION ${kvrend_doc_dir} PERMISSIONS ${data_mode})
install(FILES ${kvrend_examples} DESTINATION ${kvrend_doc_dir}/examples PERMISSIONS ${data_mode})
# The queues' state files (the filter runs as CUPS's user; the package hands the folder to it).
install(DIRECTORY DESTINATION /var/spool/kvrend)

# Links, relative where they stay inside the prefix.
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(program \"\${CMAKE_INSTALL_PREFIX}/${kvrend_private}/kvrend\")
  file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  file(RELATIVE_PATH to_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" \"\${program}\")
  file(CREATE_LINK \"\${to_bin}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/kvrend\" SYMBOLIC)
  set(filters \"\$ENV{DESTDIR}${KVREND_CUPS_SERVERBIN}/filter\")
  file(MAKE_DIRECTORY \"\${filters}\")
  file(RELATIVE_PATH to_filter \"${KVREND_CUPS_SERVERBIN}/filter\" \"\${program}\")
  file(CREATE_LINK \"\${to_filter}\" \"\${filters}/kvrend-cups-filter\" SYMBOLIC)
  message(STATUS \"Installing: \${filters}/kvrend-cups-filter -> \${to_filter}\")
")
