#include "engine/RunStart.h"

namespace qelvo {

RunStart& NoRunStart() {
    static RunStart none;  // stateless
    return none;
}

}  // namespace qelvo
