// Runs a libFuzzer entry point over a corpus without libFuzzer: every file given on the
// command line, and every file inside a folder given on the command line, once each, plus a
// fixed number of inputs derived from them by simple mutations.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Run(const std::vector<uint8_t>& input)
{
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    corpus.push_back(ReadFile(entry.path()));
        } else if (std::filesystem::is_regular_file(arg)) {
            corpus.push_back(ReadFile(arg));
        }
    }
    corpus.push_back({});
    for (const auto& input : corpus)
        Run(input);

    // Deterministic mutations: flipped bytes, truncations and splices of corpus entries.
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> input = corpus[rng() % corpus.size()];
        switch (rng() % 4) {
        case 0:
            if (!input.empty())
                input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!input.empty())
                input.resize(rng() % input.size());
            break;
        case 2: {
            const auto& other = corpus[rng() % corpus.size()];
            if (!other.empty()) {
                size_t at = input.empty() ? 0 : rng() % input.size();
                size_t from = rng() % other.size();
                input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from), other.end());
            }
            break;
        }
        default:
            input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % input.size()),
                         static_cast<uint8_t>(rng() % 256));
            break;
        }
        Run(input);
    }
    std::printf("ran %zu corpus inputs and 2000 mutations\n", corpus.size());
    return 0;
}
