#include "StreamEngine.h"

#include "KernelRequests.h"

bool StreamEngine::StartStream() {
    m_state.running.store(false);
    m_state.exit.store(false);
    for (auto& event : m_events) {
        event.emplace(false);
        if (!event->IsValid())
            return false;
    }
    Ks::BufferSwitchEvents events{};
    events.events[0] = Oryx::Platform::DeviceEventHandle(*m_events[0]);
    events.events[1] = Oryx::Platform::DeviceEventHandle(*m_events[1]);
    KernelRequests::WriteBufferSwitchEvents(m_state.MasterHandle(), events);
    m_state.running.store(true);
    m_state.lastStatusBits = 0;
    return KernelRequests::StartStreaming(m_state.MasterHandle());
}

void StreamEngine::StopStream() {
    m_state.exit.store(true);
    if (m_events[0] && m_events[1]) {
        KernelRequests::Prepare(m_state.MasterHandle());
        m_events[0]->Set();
        m_events[1]->Set();
    }
    m_events[0].reset();
    m_events[1].reset();
}

void StreamEngine::StatusPoll(std::int32_t /*bufferIndex*/) {}

void StreamEngine::StartDeviceChangeWatch() {}

void StreamEngine::StopDeviceChangeWatch() {}
