#pragma once
// The device interface library: the eight plain C functions that the control
// panel and the ASIO driver resolve by name after loading the library at run
// time. All use the C calling convention; statuses are 32-bit, 0 or more on
// success, negative on failure (XDI_E_* below).
//
// Values cross the boundary as the caller's Oryx::Variant objects. The library
// reads and fills them only through their shared layout (virtual table
// pointer, 8 value bytes at offset 8, the size after them, then the 32-bit
// kind) and their virtual operations in slot order (ToBool, ToUInt, ToInt64,
// ToFloat, ToDouble, GetRawData, GetArray, AsString, AllocateData, FreeData).
// Owned data that the library hands out is allocated with the caller's own
// AllocateData, after any owned data the value held was released with its
// FreeData.
//
// Device parameters:
//
//   ID    value                                              access
//   0     32-bit integer: first version value                read
//   1     32-bit integer: second version value               read
//   2     list of 3 32-bit integers: minimum, maximum, step  read
//         (step -1: the sizes double)
//   3     32-bit integer: buffer size                        read, write (a size of the range)
//   4     list: selected index, locked index (32-bit         read
//         integers), then the rates (doubles)
//   5     double: sample rate in Hz                          read, write (a rate of the list;
//                                                            the selected index follows)
//   6     32-bit integer: clock source index                 read, write (an index of the list)
//   7     32-bit integer: clock status (0 absent, 1 good,    read
//         2 rate mismatch)
//   8     list of lists, each two 32-bit integers:           read
//         kind (four-character code), identifier
//   9     bool: streaming                                    read
//   10    32-bit integer: second audio status value          read
//   -2    bool: the hardware is attached                     read
//   -248  list of 2 doubles: input, output latency (samples) read
//   -249  24-byte monitor level record: double level A,      write; read gives an owned copy
//         double level B, int32 input channel, 4 bytes pad   (kind 8) of the last record
//   -250  bool: monitor flag B                               read, write
//   -251  bool: monitor flag A                               read, write
//
// Lists use the serialised list format: records of {32-bit total size with
// the 12-byte header, 32-bit 0, 32-bit type code} followed by the data.
//
// Kinds accepted on writes: integers (3, 6) as kind 2, 3, 4 or 5 holding a
// whole number; the rate (5) as kind 2, 3, 4 or 5; flags as kind 1, 2 or 3;
// the level record as kind 6, 7 or 8 of exactly 24 bytes. Anything else,
// read-only and unknown IDs, and values outside what the device offers are
// refused with a negative status and change nothing. Writes to a device that
// is not attached are refused (XDI_E_NOT_ATTACHED); reads give its last known
// values. A failed read leaves the value empty.
//
// After XDI_ConnectDevice a thread of the library's watches the device and
// calls the callback for each of the parameters 0 to 10 and -2 whose value
// changed, whichever process changed it; the value passed is valid only
// during the call.
#include <stdint.h>

namespace Oryx {
class Variant;
}

extern "C" {

typedef struct XDI_DeviceID {
    uint8_t bytes[32];
} XDI_DeviceID;

enum {
    XDI_OK = 0,
    XDI_E_FAIL = -1,          // anything else (also: the binding has no library)
    XDI_E_INVALID_ARG = -2,   // a null pointer argument
    XDI_E_NO_DEVICE = -3,     // unknown identifier
    XDI_E_NOT_ATTACHED = -4,  // the device is not attached
    XDI_E_NOT_CONNECTED = -5, // no connection to the device
    XDI_E_UNKNOWN_PARAM = -6, // no parameter of that ID
    XDI_E_READ_ONLY = -7,     // the parameter cannot be written
    XDI_E_WRONG_KIND = -8,    // the value's kind does not suit the parameter
    XDI_E_OUT_OF_RANGE = -9,  // the device does not offer that value
    XDI_E_NO_MEMORY = -10,    // the caller's AllocateData failed
    XDI_E_STATE = -11,        // the device state cannot be reached or is damaged
};

// Called on a thread of the library's. Returns nothing the library uses.
typedef void (*XDI_ParamCallback)(void* context, const XDI_DeviceID* id, int32_t paramId,
                                  const Oryx::Variant* value);

// Fills devices with the identifiers of the attached devices, 32 bytes each,
// back to back (kind 8); with no attached device the value is left empty.
typedef int32_t (*XDI_FindDevicesFn)(Oryx::Variant* devices);
// Connects an attached device: starts watching it for the callback. Connecting
// the same device with the same callback and context again changes nothing.
// The connection outlives an unplug (reported as -2 false) and a re-plug.
typedef int32_t (*XDI_ConnectDeviceFn)(const XDI_DeviceID* id, XDI_ParamCallback callback, void* context);
// Reports the current values of `count` parameters from firstParamId on
// through the callbacks of the device's connections (on their threads).
typedef int32_t (*XDI_RequestParamValuesFn)(const XDI_DeviceID* id, int32_t firstParamId, int32_t count);
typedef int32_t (*XDI_GetParamValueFn)(const XDI_DeviceID* id, int32_t paramId, Oryx::Variant* value);
typedef int32_t (*XDI_SetParamValueFn)(const XDI_DeviceID* id, int32_t paramId, const Oryx::Variant* value);
// Ends every connection to the device; no callback runs after it returns
// (except when called from the callback itself).
typedef int32_t (*XDI_DisconnectDeviceFn)(const XDI_DeviceID* id);
// 0 when connected; XDI_E_NOT_CONNECTED otherwise.
typedef int32_t (*XDI_IsDeviceConnectedFn)(const XDI_DeviceID* id);
// Ends every connection and releases everything; the library may be
// unloaded afterwards. Not to be called from a callback.
typedef int32_t (*XDI_ReleaseAllFn)(void);

} // extern "C"
