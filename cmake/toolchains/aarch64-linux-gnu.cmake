# Cross-building for 64-bit Arm Linux with Debian's aarch64 GCC, against a
# sysroot of Debian's arm64 packages (scripts/build-arm64.sh makes it) that
# is never installed into the system.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The compiler checks' own projects read this file too, and need the sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVENT_ARM64_SYSROOT)
if(NOT MORVENT_ARM64_SYSROOT)
    message(FATAL_ERROR "MORVENT_ARM64_SYSROOT names the arm64 sysroot (scripts/build-arm64.sh makes it)")
endif()

# The compiler keeps its own C and C++ libraries; the sysroot adds the rest,
# its headers searched after the compiler's.
set(sysroot "${MORVENT_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC fuses a multiply and an add into one rounding on Arm unless told not
# to, which would give other samples than x86-64's and save 2 dB as
# 2.000000953674316.
set(flags "-ffp-contract=off -idirafter ${sysroot}/usr/include -idirafter ${sysroot}/usr/include/aarch64-linux-gnu")
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
set(link "-L${sysroot}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${sysroot}/usr/lib/aarch64-linux-gnu:${sysroot}/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link}")

# pkg-config reads the sysroot's files and prefixes their paths with it.
set(ENV{PKG_CONFIG_LIBDIR} "${sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${sysroot}")
set(ENV{PKG_CONFIG_PATH} "")

# Programs the build and the tests run go through qemu-user, with their
# libraries from the sysroot, on a Raspberry Pi 4's core. A program they start
# in turn goes through the kernel's binfmt_misc entry for qemu, with the same
# settings in its environment.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;QEMU_LD_PREFIX=${sysroot};QEMU_CPU=cortex-a72;qemu-aarch64")
