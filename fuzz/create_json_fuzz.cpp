// Any bytes as the JSON that `zrgtool create` reads, and any form as `zrgtool show` prints it.
//
// - create's reading: a form it takes, printed by show and read again, is the same form; a
//   form it refuses names at least one fault.
// - show's printing of the input as a form file: when create takes what show printed, show
//   prints the form it made the same.
// - the command: a refused input leaves no output file, a taken one leaves exactly the form;
//   a JSON file of gigabytes is refused having read little more than the 1 MiB it may hold.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/form_json.h"
#include "form/form_file.h"
#include "tests/support/sparse_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace quendal;
using cli::FormFromJson;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "create_json_fuzz: %s\n", what);
    std::abort();
}

// The form file's bytes: what "the same form" means.
std::string FileOf(std::string_view version, const FormRecord& record) {
    return EncodeFormFile(version, record);
}

void CheckCreateReading(std::string_view input) {
    const FormFromJson form = cli::ReadFormJson(input);
    if (form.outcome != FormFromJson::Outcome::Ok) {
        if (form.faults.empty()) Fail("a refusal names no fault");
        return;
    }
    if (form.version.size() >= kVersionBlockSize) Fail("the version is over its block");
    const std::string file = FileOf(form.version, form.record);
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(file, version, record);
    const FormFromJson again = cli::ReadFormJson(cli::FormJson(version, record));
    if (again.outcome != FormFromJson::Outcome::Ok) Fail("show's JSON of a taken form is refused");
    if (FileOf(again.version, again.record) != file) Fail("the form changed through show");
}

void CheckShowPrinting(std::string_view input) {
    FormVersionBlock version;
    FormRecord record;
    DecodeFormFile(input, version, record);
    const std::string shown = cli::FormJson(version, record);
    const FormFromJson form = cli::ReadFormJson(shown);
    if (form.outcome == FormFromJson::Outcome::NoObject) Fail("show printed no JSON object");
    if (form.outcome != FormFromJson::Outcome::Ok) return;  // bytes CP932 cannot carry
    // The same texts, though not always the same bytes: of the characters CP932 has twice
    // (NEC's and IBM's copies), create writes the one Windows writes.
    FormVersionBlock version2;
    FormRecord record2;
    DecodeFormFile(FileOf(form.version, form.record), version2, record2);
    if (cli::FormJson(version2, record2) != shown) Fail("create read show's JSON as another form");
}

// The command's exit status; its messages are its business, not the run's, so stderr is
// closed around it.
int Create(const std::string& in, const std::string& out) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    int status = -1;
    try {
        status = cli::kCreateCommand.run({in, "-o", out});
    } catch (...) {
        status = -2;
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(null);
    return status;
}

void CheckCommand(std::string_view input) {
    static const testing::TempFolder folder;
    static const std::string in = folder / "form.json";
    static const std::string out = folder / "out.zrg";
    static bool huge = false;
    if (!huge) {
        huge = true;
        testing::WriteBytes(in, "{\"name\": \"");
        testing::SetFileSize(in, 3ull << 30);
        if (Create(in, out) != cli::kExitData || access(out.c_str(), F_OK) == 0)
            Fail("a JSON file of 3 GiB was not refused");
    }
    testing::WriteBytes(in, input);
    unlink(out.c_str());
    const FormFromJson form = cli::ReadFormJson(input);
    const int status = Create(in, out);
    if (form.outcome != FormFromJson::Outcome::Ok) {
        if (status != cli::kExitData || access(out.c_str(), F_OK) == 0)
            Fail("a refused form left an output file");
        return;
    }
    if (status != cli::kExitOk || testing::ReadBytes(out) != FileOf(form.version, form.record))
        Fail("a taken form was not written as read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckCreateReading(input);
    CheckShowPrinting(input);
    CheckCommand(input);
    return 0;
}
