// A shared library such as someone might plant where the program once looked
// for its skin library. Loaded, it writes the file ORLIO_PLANTED_MARKER names,
// so a test can tell that it ran.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void Planted() {
  if (const char* marker = std::getenv("ORLIO_PLANTED_MARKER")) {
    if (std::FILE* file = std::fopen(marker, "w")) std::fclose(file);
  }
}

extern "C" __attribute__((visibility("default"))) int SkinH_AttachRes(const unsigned char*, int, const char*, int,
                                                                      int, int) {
  return 1;
}
