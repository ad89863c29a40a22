// The counting allocation functions and lock interposer behind Watch.

#include "AudioThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local int allocationCount = 0;
thread_local int lockCount = 0;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVENT_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define MORVENT_SANITIZED 1
 #endif
#endif

#if defined(__GLIBC__) && ! defined(MORVENT_SANITIZED)
// The C library's own allocator, under the names it keeps for programs that
// put their own malloc in front of it.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
 #define MORVENT_COUNTS_MALLOC 1
#endif

void* countedAllocation (std::size_t size)
{
    if (watching)
        ++allocationCount;

   #if MORVENT_COUNTS_MALLOC
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
   #else
    if (auto* p = std::malloc (size == 0 ? 1 : size))
   #endif
        return p;

    throw std::bad_alloc();
}
} // namespace

// The framework's buffers and much C code allocate with malloc itself, so it
// is counted too (a sanitizer's runtime keeps malloc for itself).
#if MORVENT_COUNTS_MALLOC
extern "C" void* malloc (std::size_t size)
{
    if (watching)
        ++allocationCount;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    if (watching)
        ++allocationCount;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    if (watching)
        ++allocationCount;
    return __libc_realloc (p, size);
}
#endif

namespace audiothread
{
Watch::Watch() { allocationCount = lockCount = 0; watching = true; }
Watch::~Watch() { watching = false; }
int Watch::allocations() const { return allocationCount; }
int Watch::locks() const { return lockCount; }
} // namespace audiothread

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocation (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (watching)
        ++lockCount;

    return real (mutex);
}
