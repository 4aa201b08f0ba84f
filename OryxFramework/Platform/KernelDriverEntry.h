#pragma once
// The C entry table through which the device I/O layer calls a kernel driver
// module loaded into the process (the simulated Kestrel kernel driver).
//
// The module exports one function, KsDriverEntry, returning its table. Every
// entry is callable from any thread; handles are values >= 0 chosen by the
// module, -1 is no handle.
#include <stdint.h>

extern "C" {

struct KsDriverEntryTable {
    uint32_t size;    // sizeof(KsDriverEntryTable) of the module
    uint32_t version; // kKsDriverEntryVersion
    // Opens the device named by path; -1 when it cannot be opened.
    intptr_t (*open)(const char* path);
    // One control request; non-zero on success. *returned (never null) gets
    // the number of bytes written to out.
    int32_t (*ioctl)(intptr_t handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned);
    void (*close)(intptr_t handle);
};

typedef const KsDriverEntryTable* (*KsDriverEntryFunction)(void);
}

inline constexpr uint32_t kKsDriverEntryVersion = 1;
inline constexpr const char* kKsDriverEntryName = "KsDriverEntry";
