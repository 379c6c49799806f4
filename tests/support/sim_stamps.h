#pragma once
// Reading the simulator's --stamps file while it runs. The simulator writes a
// reply's stamp just after the reply itself, so a reader that already has the
// reply can be ahead of the file by a line: wait for the lines expected.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qh::test {

// The stamps of the whole lines in the file (a line still being written is
// left for the next read).
inline std::vector<std::int64_t> ReadStamps(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::int64_t> stamps;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        stamps.push_back(std::stoll(text.substr(start, end - start)));
        start = end + 1;
    }
    return stamps;
}

// ReadStamps, again until at least `expected` stamps are there or `patience`
// has passed; what is there then.
inline std::vector<std::int64_t> WaitForStamps(const std::string& path, std::size_t expected,
                                               std::chrono::milliseconds patience = std::chrono::seconds(2)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    std::vector<std::int64_t> stamps = ReadStamps(path);
    while (stamps.size() < expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stamps = ReadStamps(path);
    }
    return stamps;
}

}  // namespace qh::test
