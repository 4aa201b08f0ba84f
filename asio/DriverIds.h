#pragma once
// The class id of the driver: the COM class hosts create, the interface id
// they ask it for, and the name of the configuration and window class keys.
#include "ComTypes.h"

// {6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}
inline constexpr CLSID CLSID_CorvaneASIO{0x6A3F0C1E, 0x4B27, 0x4D9A,
                                         {0x9E, 0x5C, 0x2F, 0x81, 0xB7, 0xD0, 0x4A, 0x63}};
inline constexpr const char* kDriverClassIdText = "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
