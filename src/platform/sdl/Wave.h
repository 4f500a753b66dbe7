#pragma once
// WAV loading is shared by every sound backend and lives in platform/audio; code that only
// reads WAV files (lengths, checks) may keep including it from here.
#include "platform/audio/Wave.h"
