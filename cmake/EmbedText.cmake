# cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<qualified name> -P EmbedText.cmake
# Writes a C++ source defining `const char* const NAME` holding the file's text.
file(READ "${IN}" text)
string(REGEX MATCH "::([A-Za-z_0-9]+)$" _ "${NAME}")
set(short "${CMAKE_MATCH_1}")
string(REGEX REPLACE "::[A-Za-z_0-9]+$" "" ns "${NAME}")
file(WRITE "${OUT}" "namespace ${ns} {\nextern const char* const ${short};\nconst char* const ${short} = R\"KALEMO_EMBED(${text})KALEMO_EMBED\";\n}\n")
