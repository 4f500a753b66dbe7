/*
 * Turns a stop into one line of text and supplies a single shared do-nothing monitor, built on
 * first use.
 */
#include "platform/RunMonitor.h"

namespace qelvo {

std::string RunStopText(const RunStop& stop) {
    return std::string(stop.why == RunStop::Why::Error ? "run ended by an error: " : "run ended by Abort: ") +
           stop.message + " (file " + stop.file + ", line " + std::to_string(stop.line) + ")";
}

RunMonitor& NoRunMonitor() {
    static RunMonitor none;  // stateless
    return none;
}

}  // namespace qelvo
