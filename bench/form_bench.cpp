// The form core's hot paths: building the submission text, reading the template, the form file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "form/form_file.h"
#include "form/form_template.h"
#include "form/submission_text.h"
#include "form/validation.h"
#include "platform/cp932.h"
#include "tests/support/sample_forms.h"

namespace quendal {
namespace {

// A scratch folder for the file benchmarks, removed at exit.
const std::string& ScratchDir() {
    // The function-local static makes the folder on the first call, so a run that selects no file
    // benchmark creates none; later calls return the same path.
    static const struct Dir {
        std::string path;
        Dir() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "form-bench-XXXXXX").string();
            // mkdtemp replaces the X characters inside the string it is given, so `pattern` holds
            // the folder's real name after the call and is copied to `path` then.
            if (!mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Dir() { std::filesystem::remove_all(path); }
    } dir;
    return dir.path;
}

// `n` template lines like a long service template: free CP932 text of varying length, empty
// lines, and every eighth line one of the known headers.
std::vector<std::string> MakeTemplateLines(size_t n) {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const char* u : {"作者", "登録", "申請", "ソフトウェア", "記入", "してください", "、",
                              "。", "Zovaro", "form", "ﾊﾞｰｼﾞｮﾝ", " ", "(任意)"}) {
            w.push_back(Cp932FromUtf8(u));
        }
        return w;
    }();
    const auto& headers = SubmissionHeaders();
    std::vector<std::string> lines;
    lines.reserve(n);
    // The title line is pushed before the loop, which therefore starts at 1 and brings the total
    // to n; n = 0 would still give this one line.
    lines.push_back(Cp932FromUtf8("Zovaro 作者登録申請書 [01.02.27版]"));
    for (size_t i = 1; i < n; ++i) {
        // Of eight lines in a row one is a header, one is empty and six are text. Given enough
        // headers, i = 8 takes headers[1] and i = 16 headers[2]; the modulo wraps round to
        // headers[0].
        if (i % 8 == 0) {
            lines.push_back(headers[(i / 8) % headers.size()]);
        } else if (i % 8 == 4) {
            lines.emplace_back();
        } else {
            std::string line;
            // A text line holds 2 to 13 words: i = 1 gives 2 + 7 = 9 of them, starting with
            // words[5] and words[9]. Steps of 17 through the 13 words do not meet the same one
            // twice within a line, and as nothing is random, each run measures the same text.
            for (size_t k = 0; k < 2 + (i * 7) % 12; ++k)
                line += words[(i * 31 + k * 17) % words.size()];
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void BM_BuildSubmission(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<std::string> lines = MakeTemplateLines(n);
    const FormRecord record = testing::SampleFormUnderEveryHeader();
    // The same `out` is passed to each round, so making a fresh container is not part of the
    // measured time.
    SubmissionLines out;
    for (auto _ : state) {
        BuildSubmission(lines, record, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
// The sizes are 1024, 4096, 16384, 65536 and 100000 lines. Complexity fits the times to a straight
// line over the N given to SetComplexityN, so growth faster than linear shows as a poor fit.
BENCHMARK(BM_BuildSubmission)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_LoadTemplate(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::string path = ScratchDir() + "/form_au.def";
    size_t bytes = 0;
    {
        // The inner scope closes the stream, and so flushes its last buffer, before the first
        // LoadFrom. Truncation matters because each size writes to the same path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : MakeTemplateLines(n)) {
            out << line << "\r\n";
            // The 2 stands for CR LF, which keeps the count equal to the bytes written to the
            // file.
            bytes += line.size() + 2;
        }
    }
    FormTemplate t;
    for (auto _ : state) {
        t.LoadFrom(path);
        benchmark::DoNotOptimize(t.lines.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadTemplate)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_EncodeFormFile(benchmark::State& state) {
    const FormRecord record = testing::SampleForm();
    const std::string version = Cp932FromUtf8("01.02.27版");
    for (auto _ : state) benchmark::DoNotOptimize(EncodeFormFile(version, record));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFormFileSize));
}
BENCHMARK(BM_EncodeFormFile);

void BM_DecodeFormFile(benchmark::State& state) {
    // The input comes from the encoder itself and is made once, outside the timed loop.
    const std::string bytes = EncodeFormFile(Cp932FromUtf8("01.02.27版"), testing::SampleForm());
    FormVersionBlock version;
    FormRecord record;
    for (auto _ : state) {
        DecodeFormFile(bytes, version, record);
        benchmark::DoNotOptimize(&record);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFormFileSize));
}
BENCHMARK(BM_DecodeFormFile);

// Atomic: a temporary file, fsync, rename, fsync of the folder. The disk sets the pace.
void BM_WriteFormFile(benchmark::State& state) {
    const FormRecord record = testing::SampleForm();
    const std::string version = Cp932FromUtf8("01.02.27版");
    const std::string path = ScratchDir() + "/form.zrg";
    // The path stays the same, so after the first round each write replaces an existing file.
    for (auto _ : state) WriteFormFile(path, version, record);
}
BENCHMARK(BM_WriteFormFile)->Unit(benchmark::kMicrosecond);

void BM_ReadFormFile(benchmark::State& state) {
    // A name of its own keeps this benchmark independent of the one that writes form.zrg,
    // whichever of them a filter selects.
    const std::string path = ScratchDir() + "/read.zrg";
    WriteFormFile(path, Cp932FromUtf8("01.02.27版"), testing::SampleForm());
    for (auto _ : state) {
        StoredForm stored = ReadFormFile(path);
        benchmark::DoNotOptimize(&stored);
    }
}
BENCHMARK(BM_ReadFormFile)->Unit(benchmark::kMicrosecond);

void BM_ValidateForm(benchmark::State& state) {
    const FormRecord record = testing::SampleForm();
    std::string messages;
    for (auto _ : state) benchmark::DoNotOptimize(ValidateForm(record, messages));
}
BENCHMARK(BM_ValidateForm);

// What `zrgtool convert --utf8` adds per byte of submission text.
void BM_DecodeCp932(benchmark::State& state) {
    std::string text;
    for (const std::string& line : MakeTemplateLines(30000)) text += line + "\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(DecodeCp932(text));
    // The rate counts the CP932 bytes taken in, not the size of the decoded result.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendal

// The macro defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
