/*
 * Declares the entry points a host calls on the driver object through a COM pointer. Every method
 * is pure virtual, so the declaration order fixes the virtual-table slot order and must not
 * change. The class holds no data. Its special members are protected, so objects come only from
 * derived classes and end through IUnknown.
 */
#pragma once
// IASIO: the interface an ASIO host calls on the driver object, in its
// published slot order (after the three IUnknown slots).
#include "AsioTypes.h"
#include "ComTypes.h"

#include <cstdint>

// Deriving from IUnknown puts QueryInterface, AddRef and Release in the first three slots, ahead
// of init.
class IASIO : public IUnknown {
public:
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;  // 32 bytes
    virtual std::int32_t getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0; // 128 bytes
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels) = 0;
    virtual ASIOError getLatencies(std::int32_t* inputLatency, std::int32_t* outputLatency) = 0;
    virtual ASIOError getBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferredSize,
                                    std::int32_t* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* sampleRate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, std::int32_t* numSources) = 0;
    virtual ASIOError setClockSource(std::int32_t reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    // bufferInfos holds numChannels entries, and callbacks is the host's table that the driver
    // keeps for the streaming calls.
    virtual ASIOError createBuffers(ASIOBufferInfo* bufferInfos, std::int32_t numChannels, std::int32_t bufferSize,
                                    ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(std::int32_t selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;

protected:
    IASIO() = default;
    // Protected and non-virtual, so deleting through an IASIO pointer does not compile and only
    // Release ends an object.
    ~IASIO() = default;
    IASIO(const IASIO&) = default;
    IASIO& operator=(const IASIO&) = default;
};
