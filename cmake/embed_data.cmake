# Writes OUTPUT, a C++ source holding every file of DATA_DIR as bytes, for assets::dataFiles().
# Run at build time (cmake -P), so the copy built into plim is always the committed data/.
file(GLOB files RELATIVE "${DATA_DIR}" "${DATA_DIR}/*")
list(SORT files)
set(body "")
set(table "")
set(index 0)
foreach(name ${files})
  file(READ "${DATA_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){20})" "\\1\n" hex "${hex}")
  string(APPEND body "const uint8_t file${index}[${bytes}] = {\n${hex}};\n")
  string(APPEND table "    {\"${name}\", file${index}, ${bytes}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made at build time from data/ by cmake/embed_data.cmake; not edited by hand.\n"
  "#include \"assets/data_files.hpp\"\n\nnamespace assets {\nnamespace {\n${body}"
  "const DataFile table[] = {\n${table}};\n}  // namespace\n\n"
  "std::span<const DataFile> dataFiles() {\n  return table;\n}\n\n}  // namespace assets\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
