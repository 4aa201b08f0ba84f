/*
 * Implements the engine root: it loads the device library, caches the device's parameters by
 * relative ID (absolute ID minus the first ID), and turns values from the library into reports
 * through the change callback. ConnectFirstDevice hands ValueCallback to the library and fills the
 * cache, so the first ID and the callback must be set before it runs. One recursive lock covers
 * the cache and the callback, so a report made under the lock may re-enter the root on the same
 * thread.
 */
#include "Engine/RootModule.h"

#include "Platform/ProgramPath.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/String.h"

#include <algorithm>
#include <cstring>

using Oryx::LogicError;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;
using Oryx::Platform::RecursiveLockGuard;

namespace {

// Same kind and same content: the bytes of a scalar, the data of the
// pointer kinds.
bool IsSameValue(const Variant& a, const Variant& b) {
    // Different kinds never match, even when their bytes are equal.
    if (a.GetTypeCode() != b.GetTypeCode())
        return false;
    std::size_t sizeA = 0;
    std::size_t sizeB = 0;
    const void* dataA = a.GetRawData(sizeA);
    const void* dataB = b.GetRawData(sizeB);
    if (sizeA != sizeB)
        return false;
    // Two empty payloads of one kind, or two views of the same storage, match without comparing
    // bytes.
    if (sizeA == 0 || dataA == dataB)
        return true;
    if (dataA == nullptr || dataB == nullptr)
        return false;
    return std::memcmp(dataA, dataB, sizeA) == 0;
}

} // namespace

RCPtr<LRootModule> LRootModule::Create(const char16_t* libraryPath) {
    // CreateSubModules runs after construction so that a subclass's override is the one
    // dispatched; called from inside the constructor, only this class's version would run.
    RCPtr<LRootModule> root(new LRootModule(libraryPath));
    root->CreateSubModules();
    return root;
}

LRootModule::LRootModule(const char16_t* libraryPath) {
    // A null path picks the default; a non-null empty string gives an empty path, and then no load
    // is tried.
    m_libraryPath = libraryPath != nullptr ? Oryx::String(libraryPath).ToUTF8().ToStd() : GetDefaultLibraryPath();
    if (!m_libraryPath.empty())
        m_hwlink.Load(m_libraryPath);
}

LRootModule::~LRootModule() {
    // Ends the library's threads (and so its callbacks into this root)
    // before the cache and the lock go.
    m_hwlink.Unload();
}

std::string LRootModule::GetDefaultLibraryPath() {
    const Oryx::String folder(Oryx::Platform::GetProgramFolder().c_str());
    if (folder.IsEmpty())
        return std::string();
    const Oryx::String path = folder + u"/" + kDefaultLibraryName;
    // The path and its terminating zero must fit the buffer.
    if (static_cast<std::size_t>(path.GetLength()) + 1 > kDefaultPathBufferChars)
        return std::string();
    return path.ToUTF8().ToStd();
}

void LRootModule::CreateSubModules() {
    m_device = LDevice::Create();
}

RCPtr<IDevice> LRootModule::GetDevice() const {
    return m_device;
}

ORYXRESULT LRootModule::SetParamValueLocal(std::int32_t, const Variant&) {
    ORYX_RAISE(LogicError, "", "LRootModule::SetParamValueLocal");
}

Variant LRootModule::GetParamValueLocal(std::int32_t) const {
    ORYX_RAISE(LogicError, "", "LRootModule::GetParamValueLocal");
}

std::int32_t LRootModule::CacheIndex(std::int32_t paramID) const noexcept {
    // Computed in 64 bits so that a paramID near the int32 limits cannot overflow. Example: with
    // first ID 100, paramID 105 gives slot 5, and paramID 98 gives -2 and so -1.
    const std::int64_t index = std::int64_t{paramID} - GetFirstParamID();
    return index >= 0 && index < kDeviceParamCount ? static_cast<std::int32_t>(index) : -1;
}

ORYXRESULT LRootModule::SetParamValueChild(std::int32_t paramID, const Variant& value) {
    // The library numbers the device's parameters from 0.
    return m_hwlink.SetParamValue(paramID - GetFirstParamID(), value);
}

// Answers from the cache, not the library; the cache follows the device only through
// ConnectFirstDevice and the value callback.
Variant LRootModule::GetParamValueChild(std::int32_t paramID) const {
    return GetStoredParamValue(paramID);
}

ORYXRESULT LRootModule::StoreParamValue(std::int32_t paramID, const Variant& value) {
    const RecursiveLockGuard guard(m_lock);
    const std::int32_t index = CacheIndex(paramID);
    if (index < 0)
        return -1;
    // An equal value is neither stored nor reported, so repeated library values that do not change
    // stay silent; the report is made while the lock is held.
    if (!IsSameValue(m_cache[index], value)) {
        m_cache[index] = value;
        ParamValueChanged(paramID, value);
    }
    return Oryx::S_OK;
}

Variant LRootModule::GetStoredParamValue(std::int32_t paramID) const {
    const RecursiveLockGuard guard(m_lock);
    const std::int32_t index = CacheIndex(paramID);
    return index >= 0 ? m_cache[index] : Variant();
}

ORYXRESULT LRootModule::ParamValueChanged(std::int32_t paramID, const Variant& value) {
    const RecursiveLockGuard guard(m_lock);
    // The callback runs under the lock, so SetChangeCallback cannot swap callback and context
    // between the two reads, and a callback that re-enters the root on this thread does not
    // deadlock.
    return m_changeCallback != nullptr ? m_changeCallback(m_changeContext, paramID, &value) : Oryx::S_OK;
}

Variant LRootModule::ReadLibraryValue(std::int32_t deviceParamID) {
    Variant value;
    // The library's status is dropped; the caller gets whatever the value holds afterwards.
    m_hwlink.GetParamValue(deviceParamID, value);
    return value;
}

Variant LRootModule::GetParamValue(std::int32_t paramID) {
    // Both special IDs lie outside the cache's slots and are answered here before the generic
    // path.
    const std::int64_t deviceParamID = std::int64_t{paramID} - GetFirstParamID();
    if (deviceParamID == PARAM_LATENCIES)
        return ReadLibraryValue(PARAM_LATENCIES);
    if (deviceParamID == PARAM_ATTACHED_STATE) {
        if (!IsOffline())
            return ReadLibraryValue(PARAM_ATTACHED_STATE);
        Variant detached;
        detached.SetBool(false);
        return detached;
    }
    return IRootModule::GetParamValue(paramID);
}

ORYXRESULT LRootModule::RefreshParamValues(std::int32_t firstParamID, std::int32_t count) {
    // The end is capped at INT32_MAX + 1 so that id never leaves the int32 range, and a zero or
    // negative count runs no iteration. Example: firstParamID INT32_MAX - 1 with count 5 refreshes
    // only two IDs.
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{firstParamID} + count, std::int64_t{INT32_MAX} + 1);
    for (std::int64_t id = firstParamID; id < end; ++id) {
        const auto paramID = static_cast<std::int32_t>(id);
        // The attached state goes straight to the library here, bypassing GetParamValue's answer
        // of false while offline.
        if (id - GetFirstParamID() == PARAM_ATTACHED_STATE)
            ParamValueChanged(paramID, ReadLibraryValue(PARAM_ATTACHED_STATE));
        else
            ParamValueChanged(paramID, GetParamValue(paramID));
    }
    return Oryx::S_OK;
}

void LRootModule::SetChangeCallback(ParamChangeCallback callback, void* context) {
    const RecursiveLockGuard guard(m_lock);
    m_changeCallback = callback;
    m_changeContext = context;
}

void LRootModule::ConnectFirstDevice() {
    Variant devices;
    const std::int32_t status = m_hwlink.FindDevices(devices);
    std::size_t size = 0;
    const void* data = devices.GetRawData(size);
    // Identifiers come 32 bytes each; a shorter payload names no device.
    if (status >= 0 && data != nullptr && size >= sizeof m_deviceID) {
        std::memcpy(m_deviceID.bytes, data, sizeof m_deviceID.bytes);
        m_hwlink.ConnectDevice(m_deviceID, &LRootModule::ValueCallback, this);
    }
    // A failure at any step above leaves no connected device, and the root goes offline; nothing
    // here sets it back online.
    if (!m_hwlink.IsDeviceConnected())
        SetOffline(true);
    if (IsOffline())
        return;
    // Read under the lock: a change reported meanwhile is compared with the
    // value read here.
    const RecursiveLockGuard guard(m_lock);
    for (std::int32_t i = 0; i < kDeviceParamCount; ++i) {
        // A slot whose read fails is emptied rather than left holding an older value.
        if (m_hwlink.GetParamValue(i, m_cache[i]) < 0)
            m_cache[i].Reset();
    }
}

ORYXRESULT LRootModule::DisconnectDevice() {
    return m_hwlink.DisconnectDevice();
}

void LRootModule::ValueCallback(void* context, const XDI_DeviceID*, std::int32_t paramID, const Variant* value) {
    if (context == nullptr || value == nullptr)
        return;
    // Nothing may escape into the library's thread.
    try {
        // The library's value lives only during the call: keep a copy of our own.
        const Variant copy(*value);
        static_cast<LRootModule*>(context)->OnDeviceValue(paramID, copy);
    } catch (...) {
    }
}

void LRootModule::OnDeviceValue(std::int32_t deviceParamID, const Variant& value) {
    const RecursiveLockGuard guard(m_lock);
    // The attached state has no cache slot, so it is reported as it comes, even when unchanged,
    // and before the range check that would drop it.
    if (deviceParamID == PARAM_ATTACHED_STATE) {
        ParamValueChanged(GetFirstParamID() + deviceParamID, value);
        return;
    }
    if (deviceParamID < 0 || deviceParamID >= kDeviceParamCount)
        return;
    const std::int32_t paramID = GetFirstParamID() + deviceParamID;
    // GetStoredParamValue takes the same recursive lock again on this thread.
    if (IsSameValue(value, GetStoredParamValue(paramID)))
        return;
    // Cached and reported once by StoreParamValue, reported once more here.
    StoreParamValue(paramID, value);
    ParamValueChanged(paramID, value);
}
