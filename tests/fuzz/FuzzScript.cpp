// Whole scripts on the fakes: the input is a script file, run as the Start button runs one.
//
// Scripts delete, rename and append to files. The run happens in a fresh temporary folder,
// and while it runs every delete, rename and file opened for writing must name a path
// inside it (relative, no ".."); anything else fails as a missing permission would. The
// commands ask the file port first; the C library's delete and rename are guarded too, as
// a second fence. The guard checks itself at start and refuses to fuzz when it does not hold.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/Fakes.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "system/FileNames.h"

namespace {

namespace fs = std::filesystem;

bool guarding = false;

bool Allowed(const char* path) {
    if (!guarding) return true;
    if (path == nullptr || path[0] == '/') return false;
    for (const auto& part : fs::path(path))
        if (part == "..") return false;
    return true;
}

int Refuse() {
    errno = EACCES;
    return -1;
}

}  // namespace

// std::filesystem reaches these through the C library; the definitions here come first.
extern "C" {
int unlink(const char* path) { return Allowed(path) ? static_cast<int>(syscall(SYS_unlink, path)) : Refuse(); }
int rmdir(const char* path) { return Allowed(path) ? static_cast<int>(syscall(SYS_rmdir, path)) : Refuse(); }
int unlinkat(int dir, const char* path, int flags) {
    return Allowed(path) ? static_cast<int>(syscall(SYS_unlinkat, dir, path, flags)) : Refuse();
}
int remove(const char* path) {
    if (!Allowed(path)) return Refuse();
    const int r = static_cast<int>(syscall(SYS_unlink, path));
    return (r != 0 && errno == EISDIR) ? static_cast<int>(syscall(SYS_rmdir, path)) : r;
}
int rename(const char* from, const char* to) {
    return Allowed(from) && Allowed(to) ? static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0))
                                        : Refuse();
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return Allowed(from) && Allowed(to) ? static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, 0))
                                        : Refuse();
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return Allowed(from) && Allowed(to) ? static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags))
                                        : Refuse();
}
}

namespace {

// Every file a script appends to, deletes or renames is asked for here first.
class ConfinedFiles : public qelvo::SystemFiles {
public:
    qelvo::AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                               const qelvo::AppendOptions& options) override {
        // Outside the folder the append fails as a missing permission would.
        if (!Allowed(qelvo::ResolveScriptPath(name).c_str()))
            return {qelvo::AppendResult::Status::OpenFailed, "Permission denied"};
        return SystemFiles::Append(name, pieces, options);
    }
    bool Remove(const std::string& name) override {
        return Allowed(qelvo::ResolveScriptPath(name).c_str()) && SystemFiles::Remove(name);
    }
    bool Rename(const std::string& oldName, const std::string& newName) override {
        return Allowed(qelvo::ResolveScriptPath(oldName).c_str()) &&
               Allowed(qelvo::ResolveScriptPath(newName).c_str()) && SystemFiles::Rename(oldName, newName);
    }
};

}  // namespace

namespace {

// Ends a run after so many commands: a script may loop for ever, which is its right.
class BudgetClock : public qelvo::test::FakeClock {
public:
    qelvo::LocalDateTime Now() override {
        if (++calls > kMostCommands && form != nullptr) form->state.bRunning = false;
        return FakeClock::Now();
    }
    static constexpr long kMostCommands = 1000;
    long calls = 0;
    qelvo::TformQelvoscript1* form = nullptr;
};

struct Harness {
    qelvo::test::TempFolder folder;
    qelvo::test::FakeWindow window;
    qelvo::test::FakeDialogs dialogs;
    BudgetClock clock;
    qelvo::test::FakePump pump{clock};
    qelvo::test::FakeSoundPlayer player;
    qelvo::test::FakeAuxDevices aux;
    qelvo::test::FakeSoundDevice sound;
    qelvo::test::FakeShell shell;
    ConfinedFiles files;
    qelvo::TformQelvoscript1 form{qelvo::Ports{window, dialogs, pump, clock, player, aux, sound, shell, files}};

    Harness() {
        clock.form = &form;
        pump.maxPumps = 20000;
        window.onClose = [this] { form.FormClose(); };
        form.FormCreate();
    }
    void Run(const std::string& script) {
        folder.Write("test.lst", script);
        form.state.sScriptFileName = "test.lst";
        guarding = true;
        form.RunScriptGuarded();
        guarding = false;
    }
};

void CheckGuard() {
    const fs::path outside = fs::temp_directory_path() / ("qelvo-fuzz-guard-" + std::to_string(getpid()));
    std::ofstream(outside) << "x";
    {
        Harness h;
        h.Run("DELETE " + outside.string() + "\r\nRENAME " + outside.string() + " moved.txt\r\nSAVE " +
              outside.string() + " y\r\nSAVE ..\\x.txt y\r\n");
    }
    std::ifstream in(outside);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(outside, ec);
    if (content != "x") {
        std::fprintf(stderr, "fuzz_script: the file guard does not hold; not fuzzing\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckGuard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness h;
    h.Run(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
