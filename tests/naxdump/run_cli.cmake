# Runs naxdump with ARGS (a ;-list) and checks its exit status (WANT_RC) and
# that stderr matches WANT_ERR (a regular expression), when given.
execute_process(COMMAND "${NAXDUMP}" ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc STREQUAL WANT_RC)
  message(FATAL_ERROR "exit status ${rc}, expected ${WANT_RC}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED WANT_ERR AND NOT err MATCHES "${WANT_ERR}")
  message(FATAL_ERROR "stderr does not match '${WANT_ERR}': ${err}")
endif()
