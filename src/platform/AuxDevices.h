#pragma once
#include <cstdint>

namespace qelvo {

// Auxiliary audio devices (the two attenuator stages). A level holds the left
// channel in the low 16 bits and the right channel in the high 16 bits.
class AuxDevices {
public:
    virtual ~AuxDevices() = default;
    virtual unsigned Count() = 0;
    virtual std::uint16_t Technology(unsigned id) = 0;
    virtual std::uint32_t GetVolume(unsigned id) = 0;
    virtual void SetVolume(unsigned id, std::uint32_t level) = 0;
};

// A machine without the attenuator stages: no devices, and every call does nothing.
class NullAuxDevices : public AuxDevices {
public:
    unsigned Count() override { return 0; }
    std::uint16_t Technology(unsigned) override { return 0; }
    std::uint32_t GetVolume(unsigned) override { return 0; }
    void SetVolume(unsigned, std::uint32_t) override {}
};

}  // namespace qelvo
