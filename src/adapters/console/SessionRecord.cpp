/*
 * Collects what happens during a run and writes it as JSON lines: a start line when the first
 * script is opened and an end line from Finish. In between, the notifications only update counters
 * and the lists of scripts and results, which the end line and the plain text of Summary both
 * read. Scripts and results are keyed by absolute path, so a file named in two ways is entered
 * once. Trouble with writing the record is reported on the message stream and does not stop the
 * run.
 */
#include "adapters/console/SessionRecord.h"

#include <cmath>
#include <ctime>
#include <system_error>

#include "engine/CommandWords.h"
#include "engine/TextTools.h"
#include "system/RandomSeed.h"
#include "system/Sha256.h"

namespace qelvo::console {

namespace fs = std::filesystem;

std::string IsoLocalTime(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Division rounds toward zero, so a time before 1970 needs one second less. For -1 ms the
    // quotient is 0 and the remainder -1, which gives second -1 and, below, 999 milliseconds.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = static_cast<int>((ms % 1000 + 1000) % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff;
    // The sign is printed by itself, so hours and minutes come from the absolute value: -12600
    // seconds gives "-03:30".
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                  offset < 0 ? '-' : '+', absOffset / 3600, absOffset / 60 % 60);
    return buf;
}

std::string JsonString(const std::string& bytes) {
    const bool utf8 = ValidUtf8(bytes);
    std::string out = "\"";
    for (const char ch : bytes) {
        // A plain char can be negative, and a byte above 0x7F would then count as less than 0x20.
        const unsigned char c = static_cast<unsigned char>(ch);
        char esc[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

namespace {

std::string JsonPath(const fs::path& p) { return JsonString(p.string()); }

// JSON numbers are written without the locale: the toolkit takes the user's, and a decimal
// comma would make the line unreadable. A value that is no number is null.
std::string Number(double v) {
    if (!std::isfinite(v)) return "null";
    // The stripping below expects a fraction in this text; from one without a point, such as
    // "100", it would take zeros that count.
    std::string s = FloatToText(v, 0, 3);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros went first, so the point can now be last: "48.000" has become "48." and ends as
    // "48".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Does not throw: when the path cannot be made absolute it is used as given. "." and ".." are
// resolved in the text alone, so links are not followed and a file reached through one counts as
// another file.
fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal();
}

}  // namespace

// A named record file is made absolute here, so a later change of the current folder does not move
// it. The start time is read from facts_, since the parameter has been moved from; the steady
// clock is kept beside it for the duration.
SessionRecorder::SessionRecorder(SessionFacts facts, Place place, fs::path file, std::FILE* messages,
                                 std::string programName, FileAccess& files)
    : facts_(std::move(facts)),
      place_(place),
      file_(place == Place::File ? Absolute(file) : fs::path()),
      messages_(messages),
      program_(std::move(programName)),
      files_(files),
      id_(RandomHex(16)),
      startTime_(IsoLocalTime(facts_.startTime.value_or(std::chrono::system_clock::now()))),
      startedAt_(std::chrono::steady_clock::now()) {}

// The caller must use the returned object in place of inner, or its boxes are not counted. It
// belongs to this recorder and holds only a pointer to inner, so both must outlive its use.
Dialogs& SessionRecorder::CountDialogs(Dialogs& inner) {
    counter_.inner = &inner;
    return counter_;
}

DialogButton SessionRecorder::Counter::ShowMessage(const MessageRequest& request) {
    // Counted before the call, which may wait for the user, so a box still open is already
    // included.
    ++recorder_.dialogs_;
    return inner->ShowMessage(request);
}

std::optional<std::string> SessionRecorder::Counter::InputBox(const std::string& caption, const std::string& prompt,
                                                              const std::string& defaultText) {
    ++recorder_.dialogs_;
    return inner->InputBox(caption, prompt, defaultText);
}

void SessionRecorder::ScriptOpened(const std::string& name, const fs::path& path) {
    // Opened again by a CALL or a jump: the file was taken into account the first time.
    const fs::path absolute = Absolute(path);
    if (scriptIndex_.count(absolute) == 0) {
        // The index is the size before push_back, so this line must stay ahead of it.
        scriptIndex_.emplace(absolute, scripts_.size());
        const ReadResult read = files_.Read(absolute);
        // An unreadable file is still listed; its empty hash becomes null in the record.
        scripts_.push_back({name, absolute, read.ok() ? Sha256Hex(read.bytes) : std::string()});
    }
    if (started_) return;
    started_ = true;
    // Must come before Append, which does nothing while file_ is empty. The folder of the first
    // script decides for the whole run; scripts opened later do not move the record.
    if (place_ == Place::ScriptFolder) file_ = absolute.parent_path() / kFileName;
    Append(StartLine());
}

// Counts records per result file. The entry is made at the first record and keeps the name given
// then; the size is not used.
void SessionRecorder::RecordWritten(const std::string& name, const fs::path& path, std::size_t) {
    const fs::path absolute = Absolute(path);
    auto found = resultIndex_.find(absolute);
    if (found == resultIndex_.end()) {
        found = resultIndex_.emplace(absolute, results_.size()).first;
        results_.push_back({name, absolute, 0});
    }
    ++results_[found->second].records;
}

void SessionRecorder::ResponseEnded(bool answered) { ++(answered ? readsAnswered_ : readsTimedOut_); }

void SessionRecorder::RunStopped(const RunStop& stop) {
    // The first stop is kept for the end line and the summary; later ones are only printed.
    if (!stop_) stop_ = stop;
    std::fprintf(messages_, "%s: %s\n", program_.c_str(), PrintableText(OneLine(RunStopText(stop)), 2000).c_str());
    std::fflush(messages_);
}

void SessionRecorder::Append(const std::string& line) {
    // With the record in the script folder, file_ is empty until a script has been opened.
    if (place_ == Place::None || file_.empty()) return;
    // Synced: a line that says the session started must survive the crash it is there for.
    const std::string text = line + "\n";
    const AppendResult result = files_.Append(file_.string(), {text}, {true, true});
    if (result.ok()) return;
    std::fprintf(messages_, "%s: warning: the session record %s cannot be written (%s); the run goes on\n",
                 program_.c_str(), PrintableText(file_.string(), 400).c_str(), result.reason.c_str());
    std::fflush(messages_);
}

// The members shared by both lines, without the outer braces, which StartLine and EndLine add. The
// end line repeats them so that it can be read alone; its script list may have grown since the
// start line.
std::string SessionRecorder::CommonFields() const {
    const SessionFacts& f = facts_;
    std::string j = "\"session\":" + JsonString(id_) + ",\"mode\":" + JsonString(f.mode) +
                    ",\"dry_run\":" + (f.mode == "simulate" ? "true" : "false") + ",\"start\":" + JsonString(startTime_);
    j += ",\"command_line\":[";
    for (std::size_t i = 0; i < f.commandLine.size(); ++i) j += (i ? "," : "") + JsonString(f.commandLine[i]);
    j += "],\"program\":{\"version\":" + JsonString(f.version) + ",\"revision\":" + JsonString(f.revision) + "}";
    j += ",\"seed\":" + std::to_string(f.seed) + ",\"seed_source\":" + JsonString(f.seedSource);
    if (f.audio) {
        const AudioFacts& a = *f.audio;
        j += ",\"audio\":{\"driver\":" + JsonString(a.driver) + ",\"device\":" + JsonString(a.device) +
             ",\"open\":" + (a.open ? "true" : "false") + ",\"rate\":" + std::to_string(a.rate) +
             ",\"buffer_frames\":" + std::to_string(a.bufferFrames) + ",\"latency_ms\":" + Number(a.latencyMs) +
             ",\"attenuator\":" + JsonString(a.attenuator) + "}";
    } else {
        j += ",\"audio\":null";
    }
    if (f.screen) {
        const ScreenFacts& s = *f.screen;
        // A refresh rate of 0 or less and an empty vsync text are written as null, so that a
        // reader does not take them for measured values.
        j += ",\"screen\":{\"width\":" + std::to_string(s.width) + ",\"height\":" + std::to_string(s.height) +
             ",\"refresh_hz\":" + (s.refreshHz > 0 ? Number(s.refreshHz) : std::string("null")) +
             ",\"vsync\":" + (s.vsync.empty() ? std::string("null") : JsonString(s.vsync)) + "}";
    } else {
        j += ",\"screen\":null";
    }
    // Unlike audio and screen, this key is left out when there is no value.
    if (!f.outputFolder.empty()) j += ",\"output_folder\":" + JsonString(f.outputFolder);
    j += ",\"scripts\":[";
    for (std::size_t i = 0; i < scripts_.size(); ++i)
        j += std::string(i ? "," : "") + "{\"name\":" + JsonString(scripts_[i].name) + ",\"path\":" +
             JsonPath(scripts_[i].path) + ",\"sha256\":" +
             (scripts_[i].sha256.empty() ? std::string("null") : JsonString(scripts_[i].sha256)) + "}";
    j += "]";
    return j;
}

std::string SessionRecorder::StartLine() const { return "{\"record\":\"start\"," + CommonFields() + "}"; }

std::string SessionRecorder::EndLine(const SessionEnding& ending) const {
    std::string j = "{\"record\":\"end\"," + CommonFields();
    j += ",\"end\":" + JsonString(IsoLocalTime(ending.endTime.value_or(std::chrono::system_clock::now())));
    j += ",\"results\":[";
    for (std::size_t i = 0; i < results_.size(); ++i)
        j += std::string(i ? "," : "") + "{\"name\":" + JsonString(results_[i].name) + ",\"path\":" +
             JsonPath(results_[i].path) + ",\"records\":" + std::to_string(results_[i].records) + "}";
    j += "],\"reads\":{\"answered\":" + std::to_string(readsAnswered_) + ",\"timed_out\":" +
         std::to_string(readsTimedOut_) + "},\"dialogs\":" + std::to_string(dialogs_);
    // The "ended" object stays open here; the last return closes it together with the whole
    // record, after the error has been added. Signal 0 means none and is written as null.
    j += ",\"ended\":{\"how\":" + JsonString(ending.how) + ",\"exit_status\":" + std::to_string(ending.exitStatus) +
         ",\"signal\":" + (ending.signal ? std::to_string(ending.signal) : std::string("null")) + ",\"error\":";
    if (stop_)
        j += "{\"kind\":" + JsonString(stop_->why == RunStop::Why::Error ? "error" : "abort") +
             ",\"message\":" + JsonString(stop_->message) + ",\"file\":" + JsonString(stop_->file) +
             ",\"line\":" + std::to_string(stop_->line) + "}";
    else
        j += "null";
    return j + "}}";
}

void SessionRecorder::Finish(const SessionEnding& ending) {
    // Only the first ending is recorded, so a second call adds no further end line.
    if (finished_) return;
    finished_ = true;
    if (!started_) {
        // No script was ever opened (a missing one, the selection window closed): a named
        // record file still says that the program ran; the script folder is unknown.
        if (place_ != Place::File) return;
        // Set before the start line, so that a script reported after this cannot write a second
        // one.
        started_ = true;
        Append(StartLine());
    }
    Append(EndLine(ending));
}

// Builds the text from the current counts and writes nothing itself, so it does not depend on
// Finish having run.
std::string SessionRecorder::Summary(const SessionEnding& ending) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    // Cut to whole seconds for the clock form: 3725.4 gives "1:02:05 (3725.4 s)".
    const long long whole = static_cast<long long>(seconds);
    char duration[64];
    std::snprintf(duration, sizeof duration, "%lld:%02lld:%02lld (%.1f s)", whole / 3600, whole / 60 % 60, whole % 60,
                  seconds);
    // Every line starts with the program's name and "summary:", as its other messages on
    // stderr start with the name: a log reader (or a test) tells them apart by that.
    const std::string lead = program_ + ": summary: ";
    std::string t = lead + "duration " + std::string(duration) + "\n";
    t += lead + "READs " + std::to_string(readsAnswered_) + " answered, " + std::to_string(readsTimedOut_) +
         " timed out\n";
    t += lead + "dialogs " + std::to_string(dialogs_) + "\n";
    if (results_.empty()) t += lead + "records none written\n";
    for (const Result& r : results_)
        t += lead + "records " + std::to_string(r.records) + " to " + PrintableText(r.name, 400) + " (" +
             PrintableText(r.path.string(), 400) + ")\n";
    std::string how = ending.how;
    if (stop_)
        how += ": " + PrintableText(OneLine(stop_->message), 600) + " (file " + PrintableText(stop_->file, 400) +
               ", line " + std::to_string(stop_->line) + ")";
    t += lead + "ended " + how + " (exit status " + std::to_string(ending.exitStatus) + ")\n";
    if (!facts_.outputFolder.empty()) t += lead + "output " + PrintableText(facts_.outputFolder, 400) + "\n";
    // When no script was opened, a record meant for the script folder has no path, and the line is
    // left out.
    if (place_ != Place::None && !file_.empty())
        t += lead + "session record " + PrintableText(file_.string(), 400) + " (session " + id_ + ")\n";
    return t;
}

}  // namespace qelvo::console
