# Toolchain of the 32-bit x86 build on an x86-64 Linux host: GCC with -m32
# (Debian's g++-multilib). This kernel does not run 32-bit programs itself,
# so test programs run through qemu-i386 (Debian's qemu-user) with the host's
# 32-bit libraries. Floating point uses SSE2, as x86 Windows compilers do by
# default, not the x87 unit with its excess precision.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries and packages of the 32-bit multiarch folders only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(KESTREL_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTREL_QEMU_I386};-L;/")
