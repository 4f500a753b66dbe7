#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/AuxDevices.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"

namespace qelvo::test {

class FakeSoundPlayer : public SoundPlayer {
public:
    struct Call {
        std::filesystem::path file;
        bool wait;
    };
    SoundStart Play(const std::filesystem::path& file, bool wait) override {
        calls.push_back({file, wait});
        // The call is stored first, so the number returned with the start is 1 for the first Play,
        // 2 for the second, and calls[number - 1] is the matching record.
        return {onsets, static_cast<std::uint64_t>(calls.size())};
    }
    void Stop() override { ++stops; }
    void Preload(const std::filesystem::path& file) override { preloaded.push_back(file); }
    void NotFound(const std::string& name) override { notFound.push_back(name); }
    std::vector<Call> calls;
    std::vector<std::filesystem::path> preloaded;
    int stops = 0;
    std::vector<std::string> notFound;
    SoundOnsets* onsets = nullptr;  // what the starts' onsets are asked of; none: unknown
};

class FakeAuxDevices : public AuxDevices {
public:
    struct Device {
        std::uint16_t technology;
        std::uint32_t level;
    };
    unsigned Count() override { return static_cast<unsigned>(devices.size()); }
    // An id past the end reads as 0 instead of indexing outside the vector; with no devices set
    // up, that is the answer for any id.
    std::uint16_t Technology(unsigned id) override { return id < devices.size() ? devices[id].technology : 0; }
    std::uint32_t GetVolume(unsigned id) override { return id < devices.size() ? devices[id].level : 0; }
    void SetVolume(unsigned id, std::uint32_t level) override;
    std::vector<Device> devices;
    std::vector<std::pair<unsigned, std::uint32_t>> sets;  // every SetVolume, in order
};

class FakeSoundDevice : public SoundDevice {
public:
    struct Buffer {
        std::filesystem::path file;
        int volume = 0, pan = 0;
        bool playing = false, looping = false, released = false;
        int rewinds = 0;
    };
    // A test sets available to false before the call to play a machine without sound; created then
    // stays false too.
    bool Create() override { created = available; return available; }
    SoundBufferHandle LoadWave(const std::filesystem::path& file) override;
    void Stop(SoundBufferHandle b) override;
    void Rewind(SoundBufferHandle b) override;
    SoundStart Play(SoundBufferHandle b, bool looping) override;
    int GetVolume(SoundBufferHandle b) override;
    void SetVolume(SoundBufferHandle b, int volume) override;
    void SetPan(SoundBufferHandle b, int pan) override;
    void Release(SoundBufferHandle b) override;
    void ReleaseDevice() override { deviceReleased = true; }
    // Answers the flag as the test left it; no call here sets or clears it.
    bool Lost() override { return lost; }

    bool available = true, created = false, deviceReleased = false, lost = false;
    std::map<SoundBufferHandle, Buffer> buffers;
    std::set<std::string> unreadable;  // file names whose load fails
    std::vector<std::string> calls;    // "Load x.wav", "Play 1 loop", ...
};

}  // namespace qelvo::test
