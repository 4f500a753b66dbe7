/*
 * Implements the sound ports with fixed answers and empty bodies; no state is kept, so calls may
 * come in any order.
 */
#pragma once
#include "platform/AuxDevices.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"

namespace qelvo {

// Audio ports for a machine without sound: they accept every call and play nothing.
class NullSoundPlayer : public SoundPlayer {
public:
    void Play(const std::filesystem::path&, bool) override {}
    void Stop() override {}
};

class NullAuxDevices : public AuxDevices {
public:
    // No devices means no valid index, so the zeros below describe nothing.
    unsigned Count() override { return 0; }
    std::uint16_t Technology(unsigned) override { return 0; }
    std::uint32_t GetVolume(unsigned) override { return 0; }
    void SetVolume(unsigned, std::uint32_t) override {}
};

class NullSoundDevice : public SoundDevice {
public:
    // False reports that there is no device, and the program still runs.
    bool Create() override { return false; }
    // 0 is the handle for no buffer; the file is never opened, so a missing one throws nothing.
    SoundBufferHandle LoadWave(const std::filesystem::path&) override { return 0; }
    void Stop(SoundBufferHandle) override {}
    void Rewind(SoundBufferHandle) override {}
    void Play(SoundBufferHandle, bool) override {}
    int GetVolume(SoundBufferHandle) override { return 0; }
    void SetVolume(SoundBufferHandle, int) override {}
    void SetPan(SoundBufferHandle, int) override {}
    void Release(SoundBufferHandle) override {}
    void ReleaseDevice() override {}
};

}  // namespace qelvo
