// Command-line entry of the package generator (see Pkggen.h for the usage).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/pkggen/Pkggen.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return fwu::pkggen::Run(args, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "pkggen: " << failure.what() << "\n";
    return 1;
  }
}
