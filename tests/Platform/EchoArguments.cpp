// Test helper: writes the arguments it was given after the first, each
// ended by a zero byte, to the file named by the first (through a temporary
// file renamed into place, so the file appears complete).
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

#if defined(_WIN32)
std::string Narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    return narrow;
}
#endif

std::vector<std::string> Arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    std::vector<std::string> words;
#if defined(_WIN32)
    // The words as Windows' own parser reads the command line.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
        words.push_back(Narrow(wide[i]));
    LocalFree(wide);
#else
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i]);
#endif
    return words;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = Arguments(argc, argv);
    if (words.size() < 2)
        return 2;
    const std::string temporary = words[1] + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return 3;
    for (std::size_t i = 2; i < words.size(); ++i)
        std::fwrite(words[i].c_str(), 1, words[i].size() + 1, file);
    std::fclose(file);
    std::remove(words[1].c_str());
    return std::rename(temporary.c_str(), words[1].c_str()) == 0 ? 0 : 4;
}
