# Installs a built Calvera into a scratch prefix and builds a small C
# program against it through each route a C user takes: pkg-config (also
# after the installed tree is moved elsewhere, which a relocatable .pc file
# allows) and find_package(Calvera) with the exported target.
#
#   cmake -DBUILD_DIR=<build tree> -DSOURCE_DIR=<tests/install>
#         -DWORK_DIR=<scratch> -DLIBDIR=<lib dir below the prefix>
#         -DC_COMPILER=<cc> -P check_install.cmake
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR C_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Builds consumer.c through pkg-config with the .pc file under `prefix`,
# runs it, and checks what it prints.
function(through_pkg_config prefix name)
  run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig"
      pkg-config --cflags --libs calvera)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(NOT flags MATCHES "-I${prefix}/")
    message(FATAL_ERROR "pkg-config points away from ${prefix}: ${flags}")
  endif()
  run(${C_COMPILER} ${SOURCE_DIR}/consumer/consumer.c ${flags} -lm -o ${WORK_DIR}/${name})
  run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/${LIBDIR}" ${WORK_DIR}/${name})
  if(NOT run_output MATCHES "^status 0 Rpp 0.04")
    message(FATAL_ERROR "${name} printed: ${run_output}")
  endif()
  message(STATUS "${name}: ${run_output}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

through_pkg_config(${prefix} pkg_config_consumer)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/find_package
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/find_package)
run(${WORK_DIR}/find_package/consumer)
if(NOT run_output MATCHES "^status 0 Rpp 0.04")
  message(FATAL_ERROR "find_package consumer printed: ${run_output}")
endif()
message(STATUS "find_package consumer: ${run_output}")

# The same tree at another place.
file(RENAME ${prefix} ${WORK_DIR}/moved)
through_pkg_config(${WORK_DIR}/moved moved_pkg_config_consumer)
