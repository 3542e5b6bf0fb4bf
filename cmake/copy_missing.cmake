# cmake -DSRC=folder -DDST=folder -P copy_missing.cmake: copies each file of
# SRC into DST unless DST already has it, so settings the program or the user
# changed in a runnable tree survive a rebuild.
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*")
foreach(f ${files})
  if(NOT EXISTS "${DST}/${f}")
    get_filename_component(dir "${DST}/${f}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${SRC}/${f}" "${DST}/${f}")
  endif()
endforeach()
