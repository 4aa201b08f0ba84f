// The framework string against std::u16string: construction, copies (a
// reference-count increment against an allocation and copy) and appends
// (exact-size reallocation at every append against geometric growth).
#include "Utilities/Storage/String.h"

#include <benchmark/benchmark.h>

#include <string>

using Oryx::String;

namespace {

// Cycles through 'a' to 'z', so a length of 28 gives the alphabet followed by "ab". Each character
// is one UTF-16 unit.
std::u16string MakeText(std::int64_t length) {
    std::u16string text;
    for (std::int64_t i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

void BM_DefaultConstruct_Oryx(benchmark::State& state) {
    // Only construction and destruction are timed here. DoNotOptimize keeps the empty string from
    // being optimised away.
    for (auto _ : state) {
        String s;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DefaultConstruct_Oryx);

void BM_DefaultConstruct_Std(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string s;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DefaultConstruct_Std);

void BM_Copy_Oryx(benchmark::State& state) {
    // The source is built once, outside the timed loop, so each iteration times only the copy and
    // its destruction.
    const String source(MakeText(state.range(0)));
    for (auto _ : state) {
        String copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Copy_Oryx)->Arg(8)->Arg(64)->Arg(1024);

void BM_Copy_Std(benchmark::State& state) {
    const std::u16string source = MakeText(state.range(0));
    for (auto _ : state) {
        std::u16string copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Copy_Std)->Arg(8)->Arg(64)->Arg(1024);

// Copy, then change the copy: the shared buffer is copied at the first change.
void BM_CopyAndModify_Oryx(benchmark::State& state) {
    const String source(MakeText(state.range(0)));
    for (auto _ : state) {
        // Each iteration times the copy, the single change and the destruction together.
        String copy = source;
        copy.Append(u'!');
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAndModify_Oryx)->Arg(8)->Arg(64)->Arg(1024);

void BM_CopyAndModify_Std(benchmark::State& state) {
    const std::u16string source = MakeText(state.range(0));
    for (auto _ : state) {
        std::u16string copy = source;
        copy.push_back(u'!');
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAndModify_Std)->Arg(8)->Arg(64)->Arg(1024);

// Builds a text of range(0) pieces of 8 characters.
void BM_Append_Oryx(benchmark::State& state) {
    // Passing the length, 8, spares the append from measuring the piece.
    const char16_t* piece = u"12345678";
    for (auto _ : state) {
        String s;
        for (std::int64_t i = 0; i < state.range(0); ++i)
            s.Append(piece, 8);
        benchmark::DoNotOptimize(s);
    }
    // Items are pieces appended, so the rates compare across the three sizes: at 512, each
    // iteration counts 512 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_Oryx)->Arg(4)->Arg(64)->Arg(512);

void BM_Append_Std(benchmark::State& state) {
    const char16_t* piece = u"12345678";
    for (auto _ : state) {
        std::u16string s;
        for (std::int64_t i = 0; i < state.range(0); ++i)
            s.append(piece, 8);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append_Std)->Arg(4)->Arg(64)->Arg(512);

void BM_Concatenate_Oryx(benchmark::State& state) {
    const String a(MakeText(state.range(0)));
    const String b(MakeText(state.range(0)));
    for (auto _ : state) {
        // Each iteration builds a new string of twice range(0) characters, for example 512 at 256.
        String joined = a + b;
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_Concatenate_Oryx)->Arg(8)->Arg(256);

void BM_Concatenate_Std(benchmark::State& state) {
    const std::u16string a = MakeText(state.range(0));
    const std::u16string b = MakeText(state.range(0));
    for (auto _ : state) {
        std::u16string joined = a + b;
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_Concatenate_Std)->Arg(8)->Arg(256);

void BM_Utf8ToUtf16(benchmark::State& state) {
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += (i % 4 == 0) ? "\xC3\xA9" : "a";
    for (auto _ : state) {
        String wide(text.c_str(), static_cast<std::int32_t>(text.size()));
        benchmark::DoNotOptimize(wide);
    }
    // Counts the UTF-8 input bytes, 20 per iteration at range 16, so the rate is in input bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(16)->Arg(1024);

} // namespace
