// Runs a fuzz target without libFuzzer (for the GCC sanitizer build): every seed of the corpus
// directory, then a fixed number of deterministic mutations of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS]\n", argv[0]);
    return 2;
  }
  std::size_t mutations = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(e.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  seeds.emplace_back();
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i < mutations; ++i) {
    std::vector<std::uint8_t> m = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      std::size_t pos = m.empty() ? 0 : rng() % m.size();
      switch (rng() % 6) {
        case 0:
          if (!m.empty()) m[pos] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          if (!m.empty()) m[pos] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          m.insert(m.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<std::uint8_t>(rng()));
          break;
        case 3:
          if (!m.empty()) m.erase(m.begin() + static_cast<std::ptrdiff_t>(pos));
          break;
        case 4:
          m.resize(pos);
          break;
        default:  // large length prefixes
          if (!m.empty()) m[pos] = static_cast<std::uint8_t>(0xfd + rng() % 3);
      }
    }
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
  std::printf("%zu seeds, %zu mutations\n", seeds.size(), mutations);
  return 0;
}
