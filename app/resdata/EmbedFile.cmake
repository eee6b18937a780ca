# cmake -DINPUT=file -DOUTPUT=file.h -DNAME=kName -P EmbedFile.cmake
# Writes the file's bytes as a C++ array, for the icons of the resource module.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "inline constexpr unsigned char ${NAME}[] = {${bytes}};\n")
