// Enciphers a file with the links' Blowfish cipher in electronic-codebook mode, as enciphered
// scripts are stored: every whole 8-byte block is enciphered, a tail shorter than a block is
// left as it is.
//
//   korvan_encipher KEY-HEX INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_network/blowfish.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: korvan_encipher KEY-HEX INPUT OUTPUT\n"
                       "  KEY-HEX  the key as hexadecimal digits, 1 to 72 bytes\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::vector<uint8_t> key;
  if (!ParseHexKey(argv[1], &key)) {
    std::fprintf(stderr, "korvan_encipher: the key must be an even number of hexadecimal digits (1 to 72 bytes)\n");
    return Usage();
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "korvan_encipher: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  BLOWFISH_KEY state;
  BlowfishSetKey(&state, key.data(), static_cast<int>(key.size()));
  BlowfishEncryptBuffer(&state, data.data(), data.size());

  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "korvan_encipher: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
