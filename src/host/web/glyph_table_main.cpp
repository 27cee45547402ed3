// make_glyph_table OUTPUT.cpp: reads the Shinonome fonts as the other hosts do and writes the
// glyph table (glyph_table.h) as a C++ array, so that the browser build needs no FreeType.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "host/picture/fonts.h"
#include "host/picture/glyph_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_glyph_table OUTPUT.cpp\n");
        return 2;
    }
    std::vector<uint8_t> table;
    try {
        table = host::encode_glyph_table(host::Fonts());
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "make_glyph_table: %s\n", error.what());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Made by make_glyph_table from the Shinonome fonts; do not edit.\n"
           "#include \"host/web/glyph_table_data.h\"\n\n"
           "namespace host {\n\n"
           "const unsigned char glyph_table_bytes[] = {\n";
    for (std::size_t i = 0; i < table.size(); ++i)
        out << static_cast<unsigned>(table[i]) << (i % 32 == 31 ? ",\n" : ",");
    out << "};\nconst std::size_t glyph_table_size = sizeof glyph_table_bytes;\n\n}  // namespace "
           "host\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_glyph_table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
