// A stand-alone driver for fuzz targets, for compilers without libFuzzer: it feeds
// every seed, then a fixed number of deterministic mutations of the seeds, to
// LLVMFuzzerTestOneInput. Runs as a test under the sanitizer build. The same targets
// build with libFuzzer for coverage-guided runs (scripts/fuzz).
//
// Usage: <target> [iterations] [seed files or folders...]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Optional: set-up before the first input, as libFuzzer calls it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));
// Optional: seeds compiled into the target (a list ending with nullptr); seeds are
// better kept as files, which libFuzzer reads too.
extern "C" const char *const *vsdFuzzSeeds() __attribute__((weak));

namespace {
std::string readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A folder gives its files in name order, so runs repeat exactly.
void addSeeds(const std::filesystem::path &path, std::vector<std::string> &seeds)
{
    if (!std::filesystem::is_directory(path)) {
        seeds.push_back(readFile(path));
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
        seeds.push_back(readFile(file));
}

void feed(const std::string &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

std::string mutate(std::string input, std::mt19937 &random)
{
    static const char interesting[] = {'\0', ' ', '/', '.', ',', '<', '>', '_',  '-',  '0',
                                       '9',  'A', 'F', 'x', '&', ':', '"', '\t', '\n', '\xff'};
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
        switch (random() % 5) {
        case 0: // insert
            input.insert(at, 1, interesting[random() % sizeof interesting]);
            break;
        case 1: // erase
            if (!input.empty())
                input.erase(std::min(at, input.size() - 1), 1 + random() % 3);
            break;
        case 2: // replace
            if (!input.empty())
                input[std::min(at, input.size() - 1)] = char(random() % 256);
            break;
        case 3: // duplicate a stretch
            if (!input.empty()) {
                const size_t from = random() % input.size();
                input.insert(at, input.substr(from, 1 + random() % 8));
            }
            break;
        default: // truncate
            input.resize(at);
            break;
        }
    }
    return input;
}
} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 5000;
    std::vector<std::string> seeds;
    if (vsdFuzzSeeds) {
        for (const char *const *seed = vsdFuzzSeeds(); *seed; ++seed)
            seeds.emplace_back(*seed);
    }
    for (int i = 2; i < argc; ++i)
        addSeeds(argv[i], seeds);
    if (seeds.empty())
        seeds.emplace_back();
    for (const auto &seed : seeds)
        feed(seed);
    std::mt19937 random(12345);
    const size_t given = seeds.size();
    for (int i = 0; i < iterations; ++i) {
        std::string input = mutate(seeds[random() % seeds.size()], random);
        feed(input);
        // Keep some mutants as further seeds, so mutations build on one another.
        if (seeds.size() < 200 && random() % 8 == 0)
            seeds.push_back(std::move(input));
    }
    std::printf("%zu seeds, %d mutations: clean\n", given, iterations);
    return 0;
}
