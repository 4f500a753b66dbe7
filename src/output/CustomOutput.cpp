#include <string>
#include <vector>

#include "engine/DateTimeText.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "output/EventLog.h"
#include "platform/ScriptError.h"

namespace qelvo {

void AppendWithLineBreaksEscaped(std::string& out, const std::string& text, bool tabsToo) {
    for (const char c : text) {
        if (c == '\r')
            out += "#13";
        else if (c == '\n')
            out += "#10";
        else if (c == '\t' && tabsToo)
            out += "#09";
        else
            out += c;
    }
}

void TformQelvoscript1::SaveCustomOutput(const std::string& command) {
    const std::vector<std::string> items = Items(command);
    if (items.size() < 2) return;
    const std::string& name = items[1];
    // The whole record first, then one append: a crash leaves no record half-merged with
    // the next (a torn tail gets its line end first). A line break or tab inside a field
    // is written as its escape, so one SAVE is always one line of exactly its fields.
    std::string record;
    std::size_t fields = 0;
    auto field = [&](const std::string& text) {
        AppendWithLineBreaksEscaped(record, text, true);
        record += '\t';
        ++fields;
    };
    for (std::size_t k = 3; k <= items.size(); ++k) {
        const std::string& item = items[k - 1];
        if (item[0] != '/') {
            field(item);
            continue;
        }
        const std::string upper = UpperCase(item);
        if (upper == "/DATE")
            field(DateText(ports.clock.Now()));
        else if (upper == "/TIME")
            field(TimeText(ports.clock.Now()));
        else if (upper == "/STAMP")
            field(StampText(ports.clock.Now()));
        else if (IsInList(upper, " /EJECT /PAGE "))
            record += '\f';
        else
            field(item);
    }
    // Binary: records end in CR LF on every system, as the analysis tools expect.
    record += "\r\n";
    const AppendResult result = ports.files.Append(name, {record}, {true, state.bSyncResults});
    switch (result.status) {
        case AppendResult::Status::Written:
            // Where the record went: a read of the name finds the file just written.
            ports.monitor.RecordWritten(name, ports.files.ForReading(name), fields);
            return;
        case AppendResult::Status::NotRegular:
            throw ScriptError("Cannot write to the result file " + name + ": " + result.reason);
        case AppendResult::Status::OpenFailed:
            throw ScriptError("Cannot open the result file " + name + " for appending: " + result.reason);
        case AppendResult::Status::WriteFailed:
            throw ScriptError("Cannot write to the result file " + name + ": " + result.reason);
    }
}

}  // namespace qelvo
