#pragma once
// A Windows command line from an argument vector, quoted by the rules that
// CommandLineToArgvW and the C runtime reverse: a word with a space, a tab,
// a quote or nothing at all is put in quotes; inside, a quote is escaped
// with a backslash and the backslashes before a quote (or before the
// closing quote) are doubled. The first word, the program, is quoted alone:
// its parsing knows no escapes (and a Windows file name holds no quote).
#include <string>
#include <vector>

namespace Oryx::Platform::CommandLine {

inline void AppendQuoted(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

inline std::wstring Join(const std::vector<std::wstring>& words) {
    std::wstring line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 0) {
            line += L'"';
            line += words[0];
            line += L'"';
            continue;
        }
        line += L' ';
        AppendQuoted(line, words[i]);
    }
    return line;
}

} // namespace Oryx::Platform::CommandLine
