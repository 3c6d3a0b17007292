# The guard of the user's own folders (tests/CMakeLists.txt): STEP=prepare empties
# FOLDER; STEP=check fails, naming what it finds, when any program's folder is in it.
if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE ${FOLDER})
  file(MAKE_DIRECTORY ${FOLDER}/home ${FOLDER}/state ${FOLDER}/config ${FOLDER}/cache)
  return()
endif()
set(found "")
foreach(folder state/quellor config/quellor home/.local/state/quellor home/.config/quellor)
  if(EXISTS ${FOLDER}/${folder} OR IS_SYMLINK ${FOLDER}/${folder})
    file(GLOB_RECURSE inside LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/${folder}/*)
    list(APPEND found ${folder} ${inside})
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "A test wrote into the state or settings folder of whoever runs the suite "
                      "(here ${FOLDER}): give it a folder of its own (tests/support's StateHome, "
                      "or XDG_STATE_HOME and XDG_CONFIG_HOME in its environment). Found:\n  ${listing}")
endif()
