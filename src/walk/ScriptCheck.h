#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/MediaProbe.h"

namespace qelvo {

// One line of the pre-run check's report: "file:line: message". A note is a name built
// from variables, listed as not checked; it is no finding.
struct CheckFinding {
    std::string file;
    std::uint64_t line = 0;  // 0: the file as a whole
    std::string message;
    bool note = false;
};

struct CheckOptions {
    int deviceRate = 44100;                    // the rate sounds are converted to when they differ
    std::size_t longestLine = 1 << 20;         // bytes of one line that are looked at
    std::size_t mostFindingsPerFile = 1000;    // further ones are counted, not listed
    std::size_t mostLabelsPerFile = 100000;    // past this, jumps into the file are not checked
    std::size_t mostLabelUses = 200000;        // jumps whose labels are looked up at the end
    bool seedGiven = false;                    // --seed was given: RAND's sequence is chosen
    FileAccess* files = nullptr;               // where scripts are read, as the run reads them; nullptr: the system
};

struct CheckResult {
    bool readable = true;  // false: the script named cannot be read at all
    std::string error;     // why, when it cannot
    std::vector<CheckFinding> findings;  // sorted by file and line; notes among them
    std::size_t problems = 0;            // findings that are not notes
    std::size_t notChecked = 0;          // names built from variables
    std::size_t scripts = 0;             // script files read
    std::vector<std::string> scriptFiles;  // their paths, in the order first reached
};

// Walks the script and every script it reaches by a literal name, without running a
// command (see ScriptWalk): names are taken from the script's own folder, as a run takes them.
CheckResult CheckScripts(const std::string& scriptName, MediaProbe& probe, const CheckOptions& options = {});

// Writes the findings to `out` and a summary to `err`; returns the exit status:
// 0 nothing found, 1 findings, 2 the script cannot be read.
int ReportCheck(const CheckResult& result, const std::string& scriptName, std::ostream& out, std::ostream& err);

}  // namespace qelvo
