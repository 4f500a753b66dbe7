#pragma once
// WAV loading is shared by every sound backend and lives in mixer/; code that only
// reads WAV files (lengths, checks) may keep including it from here.
#include "mixer/Wave.h"
