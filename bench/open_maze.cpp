// Reads a maze file the way the editor does at start, for measuring what a
// huge file costs.
#include <QFile>
#include <cstdio>

#include "maze_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  morvapaint::MazeLoad load;
  std::string error;
  if (!morvapaint::ReadMazeFile(QFile::decodeName(argv[1]), &load, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "%zu cells of a %llu-byte file\n", load.cells.size(),
               static_cast<unsigned long long>(load.file_length));
  return 0;
}
