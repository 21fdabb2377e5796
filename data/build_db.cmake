# Runs each SQL file into a fresh database file with the sqlite3 shell.
foreach(sql ${SQL})
  execute_process(COMMAND ${SQLITE3} -bail ${OUT} INPUT_FILE ${sql} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "sqlite3 failed on ${sql}: ${err}")
  endif()
endforeach()
