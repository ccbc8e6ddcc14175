// Runs the embedded Python import scan of one file and prints the modules it found, one a
// line ("-" for a from-import without module). Linked statically from the release build's
// objects, so it shows what the packaged interpreter does in a root of its own.
#include <fstream>
#include <iostream>
#include <sstream>

#include "vorn/runtime/python_source.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <python file>\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    try {
        const auto scan = vorn::runtime::scan_python_imports(text.str());
        if (scan.outcome != vorn::runtime::PythonImportScan::Outcome::parsed) {
            std::cerr << "not parsed: " << scan.error_text << '\n';
            return 1;
        }
        for (const auto& module : scan.modules) std::cout << module.value_or("-") << '\n';
    } catch (const std::exception& error) {
        std::cerr << "scan failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
