# What `cmake --install` puts in place: mkparttab, the table library with its C call interface and
# the database library (static, and shared when MIRN_SHARED_LIBS is on), the headers a caller
# includes (in <includedir>/mirn: c_tables.h with zbind.h, oqrel.h and the Fortran-callable
# oqrel_fortran.h), a pkg-config file per public library and a CMake package:
#   find_package(mirn) -> mirn::tables, mirn::oqrel (shared when installed, else static),
#                         mirn::tables_static, mirn::oqrel_static and, with the Fortran module,
#                         mirn::oqrel_fortran and MIRN_Fortran_MODULE_DIR.
# Nothing installed refers to the build or source tree: the pkg-config files find their prefix
# from where they lie, the package from its own directory.
set(mirn_public_headers ${CMAKE_SOURCE_DIR}/lib/zbind/c_tables.h ${CMAKE_SOURCE_DIR}/lib/zbind/zbind.h
    ${CMAKE_SOURCE_DIR}/oqrel/oqrel.h ${CMAKE_SOURCE_DIR}/oqrel/oqrel_fortran.h)
install(FILES ${mirn_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mirn)
install(TARGETS mkparttab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Exported names: the static libraries end in _static; the C call interface's library is "tables".
set_target_properties(vos PROPERTIES EXPORT_NAME vos_static)
set_target_properties(tbtables PROPERTIES EXPORT_NAME tbtables_static)
set_target_properties(zbind PROPERTIES EXPORT_NAME tables_static)
set_target_properties(oqrel PROPERTIES EXPORT_NAME oqrel_static)
install(TARGETS ${mirn_installed_libs} EXPORT mirnStatic ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT mirnStatic NAMESPACE mirn:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mirn)
if(MIRN_SHARED_LIBS)
  set_target_properties(vos_shared PROPERTIES EXPORT_NAME vos)
  set_target_properties(tbtables_shared PROPERTIES EXPORT_NAME tbtables)
  set_target_properties(zbind_shared PROPERTIES EXPORT_NAME tables)
  set_target_properties(oqrel_shared PROPERTIES EXPORT_NAME oqrel)
  install(TARGETS vos_shared tbtables_shared zbind_shared oqrel_shared EXPORT mirnShared
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  install(EXPORT mirnShared NAMESPACE mirn:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mirn)
endif()

include(CMakePackageConfigHelpers)
# Where oqrel/ installs the Fortran module mirn_oqrel.mod (when a Fortran compiler was found).
set(MIRN_FORTRAN_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/mirn/fortran)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mirnConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/mirnConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mirn
                              PATH_VARS MIRN_FORTRAN_MODULE_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/mirnConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/mirnConfig.cmake ${CMAKE_BINARY_DIR}/mirnConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mirn)

# pkg-config: the prefix is found from the file's own place, so an install moved with
# --prefix (or DESTDIR) stays right.
file(RELATIVE_PATH mirn_pc_up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
foreach(pc mirn-tables mirn-oqrel)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
