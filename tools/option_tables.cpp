// Writes every overlay type's option table as JSON (the build's option-tables.json), for the
// script tests, the docs check and the live page. Links the core alone.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "module/VisualContext.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " out.json\n";
        return 2;
    }
    const std::string json = veldkit::optionTablesJson(orbmap::VisualContext::optionTables());
    const std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << json;
        if (!out) {
            std::cerr << "cannot write " << tmp << "\n";
            return 1;
        }
    }
    return std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 1;
}
