#include "platform/RunMonitor.h"

namespace qelvo {

RunMonitor& NoRunMonitor() {
    static RunMonitor none;  // stateless
    return none;
}

}  // namespace qelvo
