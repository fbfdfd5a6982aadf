# Runs one fuzz target for a bounded number of inputs (cmake -P, from ctest).
#   FUZZER    the target's executable
#   CORPUS    its committed seed corpus: read, never written
#   WORK_DIR  scratch folder for new inputs and for the input of a failure
#   RUNS      inputs to try;  MAX_LEN  largest input in bytes;  SECONDS  time limit
#   DICTIONARY  optional libFuzzer dictionary
#
# libFuzzer writes new inputs into the first corpus folder it is given, so that is a scratch
# folder emptied before every run; the committed corpus comes second.

set(dictionaryOption "")
if(DICTIONARY)
    set(dictionaryOption "-dict=${DICTIONARY}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/new")

execute_process(
    COMMAND "${FUZZER}" -runs=${RUNS} -max_len=${MAX_LEN} -max_total_time=${SECONDS} -timeout=30 -seed=1
            -print_final_stats=1 ${dictionaryOption} "-artifact_prefix=${WORK_DIR}/" "${WORK_DIR}/new" "${CORPUS}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is in ${WORK_DIR}")
endif()
