// vantordoc-layout FIXTURE.html [WIDTH HEIGHT]: prints the engine's boxes for a layout fixture
// as JSON, in the form of the Chromium goldens.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "fixture_layout.h"

// Exits with 2 for wrong arguments, 1 when the fixture cannot be read or laid out, and 0 after
// printing the JSON.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FIXTURE.html [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    int width = 1000;
    int height = 800;
    if (argc == 4) {
        try {
            width = std::stoi(argv[2]);
            height = std::stoi(argv[3]);
        } catch (const std::exception&) {
            // A text that is not a number or does not fit an int makes stoi throw; zero sends it
            // to the same message as a size that is not positive.
            width = height = 0;
        }
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "%s: the viewport size must be two positive numbers\n", argv[0]);
            return 2;
        }
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    const std::string json = vantordoc::fixture::layout_to_json(text.str(), width, height, error);
    // Even a document without visible content gives the viewport header, so an empty string can
    // only mean failure.
    if (json.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
        return 1;
    }
    std::cout << json;
    return 0;
}
